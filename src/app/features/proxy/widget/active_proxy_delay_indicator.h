#pragma once

#include "async/subscription.h"
#include "features/proxy/model/delay_indicator_look.h"
#include "features/proxy/model/delay_waits.h"

#include <QTimer>
#include <QWidget>

#include <optional>

#include <vector>

namespace platform {
class ProviderContainer;
}
class QPainter;
class ShimmerSkeleton;
class Transition;
class Translations;

// The pill under the connect button: the delay of the outbound in use (tap: test it again; hold: upload test),
// "Unavailable" when it does not answer, or "Switch to fastest" when the group's fastest member would. A new look
// cross-fades with the old one over 300 ms; the pill's tint and width follow over 350 ms.
class ActiveProxyDelayIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;
    static constexpr int crossFadeMs = 300;
    static constexpr int resizeMs = 350;

    explicit ActiveProxyDelayIndicator(platform::ProviderContainer& container, QWidget* parent = nullptr);

    const DelayIndicatorLook& look() const { return look_; }
    QString text() const { return face_.text; }
    QSize sizeHint() const override;
    // How far the newest look has come in, and how far the tint and width have moved to it (1: settled).
    double lookShown() const;
    double tintShown() const;
    // The pill's fill as painted now.
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What one look paints inside the pill.
    struct Face {
        DelayIndicatorLook look;
        QString text;
        // Over the light of a connected home the neutral pill is drawn in ink instead of white.
        bool lit = false;
        bool operator==(const Face&) const = default;
    };

    void refresh();
    void tap();
    void longPress();
    QColor tintOf(const Face& face) const;
    QColor fillOf(const Face& face) const;
    QColor borderOf(const Face& face) const;
    double widthOf(const Face& face) const;
    void paintFace(QPainter& painter, const Face& face, double opacity) const;
    // The placeholder of a loading or testing look, faded with its look.
    void followShimmer();

    platform::ProviderContainer& container_;
    std::vector<platform::Subscription> subscriptions_;
    DelayIndicatorLook look_;
    std::optional<ActiveProxyCardData> card_;
    Face face_;
    std::optional<Face> outgoing_;
    ShimmerSkeleton* shimmer_ = nullptr;
    // The outbound in use waits for its delay; past the test's time-out the pill shows "—".
    DelayWaits waits_;
    QTimer pressTimer_;
    bool longPressed_ = false;
    Transition* crossFade_;
    Transition* resize_;
    // Where the tint and width started from.
    QColor fromFill_;
    QColor fromBorder_;
    double fromWidth_ = 0;
};
