#pragma once

#include "async/subscription.h"
#include "features/home/model/orvik_look.h"

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

namespace platform {
class ProviderContainer;
}
class ActiveProxyDelayIndicator;
class OrvikConnectionButton;
class QLabel;
class QPainter;
class QScrollArea;
class QToolButton;
class StatusCard;

// The screen the app opens on: the app bar with the menu to settings, logs and about, the connect button with its
// state text, the delay pill and the status card, over a warm light that fills the screen while connected.
class HomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int backgroundMs = 900;

    explicit HomePage(platform::ProviderContainer& container, QWidget* parent = nullptr);

    OrvikLook look() const { return look_; }
    // 0: the small light of the dark looks, 1: the light that fills the screen (for tests).
    double lightValue() const { return light_; }
    OrvikConnectionButton* button() const { return button_; }
    StatusCard* statusCard() const { return card_; }
    // Runs the tap on the face; completes when what it started has finished.
    QCoro::Task<void> tapFace();
    // The disconnected tap: the no-profile hint and the add-profile sheet, or the notice and then connecting.
    QCoro::Task<void> connectTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildAppBar();
    void onConnectionState();
    void updateTexts();
    void updateDiameter();
    void openRoute(const QString& name);
    void openErrorDetails();
    void paintLight(QPainter& painter, const QRectF& area) const;
    QRect lightArea() const;
    // The light drawn once per size and value; false while it animates.
    bool ensureLightCache();
    // The still light behind a rectangle of the page, for the connect button; null while the light animates.
    QPixmap lightBehind(const QRect& rect);

    platform::ProviderContainer& container_;
    std::vector<platform::Subscription> subscriptions_;
    OrvikLook look_ = OrvikLook::loading;
    QWidget* appBar_ = nullptr;
    QToolButton* addProfile_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    OrvikConnectionButton* button_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* hint_ = nullptr;
    ActiveProxyDelayIndicator* delay_ = nullptr;
    StatusCard* card_ = nullptr;
    // 0: the small light of the dark looks, 1: the light that fills the screen.
    double light_ = 0;
    QVariantAnimation lightAnimation_;
    QPixmap lightCache_;
    double lightCacheValue_ = -1;
};
