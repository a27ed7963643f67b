#pragma once

#include <QVariantAnimation>
#include <QWidget>

// An indeterminate progress indicator in the primary colour: a bar (4 high) whose segment sweeps along the track,
// or a circle whose arc turns. It animates only while visible; setAnimated(false) freezes it (tests, screenshots).
class BusyIndicator final : public QWidget {
    Q_OBJECT
public:
    enum class Shape { bar, circle };

    explicit BusyIndicator(Shape shape, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    static void setAnimated(bool animated);

    // Where the bar's segment lies at phase t (0..1) of a sweep, as fractions of the track: start and end, clipped.
    static std::pair<double, double> barSegment(double t);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Shape shape_;
    QVariantAnimation animation_;
};
