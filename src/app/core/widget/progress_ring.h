#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

// A circular progress: a spinning arc while the value is unknown, else an arc of the value (0..1) over a faint
// track, moving to a new value over the set duration. Rounded ends; colours default to the palette's highlight.
class ProgressRing : public QWidget {
public:
    explicit ProgressRing(int diameter, qreal stroke, QWidget* parent = nullptr);

    // None: spinning.
    void setValue(std::optional<qreal> value);
    std::optional<qreal> value() const { return target_; }
    void setColors(QColor arc, QColor track);
    void setValueDuration(int ms) { valueDuration_ = ms; }
    // Off in tests: a new value is drawn at once and the spinner stands still.
    static void setAnimationsEnabled(bool enabled);

    QSize sizeHint() const override { return {diameter_, diameter_}; }

    // The arc of a value in sixteenths of a degree, drawn clockwise from twelve o'clock (pure, for tests).
    static int spanOf(qreal value) { return -int(std::clamp<qreal>(value, 0, 1) * 360 * 16); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncSpin();

    int diameter_;
    qreal stroke_;
    QColor arc_;
    QColor track_;
    std::optional<qreal> target_;
    qreal shown_ = 0;
    qreal angle_ = 0;
    int valueDuration_ = 0;
    QVariantAnimation spin_;
    QVariantAnimation move_;
};
