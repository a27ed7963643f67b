#pragma once

#include "core/theme/app_icons.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform {
class ProviderContainer;
}
class Spin;
class Transition;

// One measurement of the outbound details (ping, upload, download): icon and label above the value; a tap starts its
// test, a long press chooses the test size. While the test runs an arc turns in the body's 30 px slot; a new body
// (spinner, value, cross or hint) cross-fades with the old one over 250 ms.
class MeasurementTile final : public QWidget {
    Q_OBJECT
public:
    static constexpr int crossFadeMs = 250;
    static constexpr int spinPeriodMs = 1000;

    struct Look {
        Glyph glyph = Glyph::speed;
        QString label;
        std::optional<QString> value;
        QString unit;
        QColor color;
        bool failed = false;
        bool cached = false;
        bool testing = false;
        QString hint;
    };

    MeasurementTile(platform::ProviderContainer& container, Look look, std::function<void()> tap,
                    std::function<void()> hold, QWidget* parent = nullptr);

    // A new look of the same tile; a changed body cross-fades.
    void setLook(Look look, std::function<void()> tap, std::function<void()> hold);
    const Look& look() const { return look_; }
    // How far the new body has come in (1: settled), and the turn of the testing arc (0..1, 0 when still).
    double bodyShown() const;
    double spinPhase() const;
    bool spinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintBody(QPainter& painter, const Look& look, const QRectF& body, double opacity) const;
    void runTap();
    // The arc turns only while its test runs and the tile can be seen.
    void followSpin();

    Look look_;
    std::optional<Look> outgoing_;
    std::function<void()> tap_;
    std::function<void()> hold_;
    Transition* crossFade_;
    Spin* spin_;
    QTimer press_;
    bool held_ = false;
};
