#pragma once

#include "async/subscription.h"
#include "features/proxy/model/delay_indicator_look.h"
#include "features/proxy/model/delay_waits.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

namespace platform {
class ProviderContainer;
}
class ShimmerSkeleton;
class Translations;

// The pill under the connect button: the delay of the outbound in use (tap: test it again; hold: upload test),
// "Unavailable" when it does not answer, or "Switch to fastest" when the group's fastest member would.
class ActiveProxyDelayIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;

    explicit ActiveProxyDelayIndicator(platform::ProviderContainer& container, QWidget* parent = nullptr);

    const DelayIndicatorLook& look() const { return look_; }
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void tap();
    void longPress();
    QColor tint() const;

    platform::ProviderContainer& container_;
    std::vector<platform::Subscription> subscriptions_;
    DelayIndicatorLook look_;
    std::optional<ActiveProxyCardData> card_;
    QString text_;
    // Over the light of a connected home the neutral pill is drawn in ink instead of white.
    bool lit_ = false;
    ShimmerSkeleton* shimmer_ = nullptr;
    // The outbound in use waits for its delay; past the test's time-out the pill shows "—".
    DelayWaits waits_;
    QTimer pressTimer_;
    bool longPressed_ = false;
    QVariantAnimation fade_;
    double contentOpacity_ = 1;
};
