#pragma once

#include "router/route.h"

#include <QPixmap>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

namespace platform {

// One page transition painted over a page host: pictures of the page that leaves and the page that comes, moved by
// an animation value from 0 to 1 without a curve. Forward: the coming page fades in or slides in from the trailing
// edge (the left one for right-to-left). Back: the leaving page does the reverse. The overlay deletes itself at the end.
class PageTransitionOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds forwardDuration{150};
    static constexpr std::chrono::milliseconds reverseDuration{100};

    // Starts the transition over `host`; `below` is the still picture, `moving` the animated one.
    static void start(QWidget* host, PageTransition transition, bool forward, QPixmap below, QPixmap moving);

    // Horizontal offset of a sliding page at an animation value: one width off at 0, in place at 1; mirrored for
    // right-to-left so that the page comes from the left.
    static double slideOffset(double value, double width, Qt::LayoutDirection direction);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PageTransitionOverlay(QWidget* host, PageTransition transition, bool forward, QPixmap below, QPixmap moving);

    PageTransition transition_;
    QPixmap below_;
    QPixmap moving_;
    double value_ = 0;
    QVariantAnimation* animation_;
};

} // namespace platform
