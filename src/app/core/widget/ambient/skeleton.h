#pragma once

#include <QWidget>

#include <memory>

namespace platform {
class ProviderContainer;
}
class AmbientLoop;

// A placeholder box: the hint colour at 16 %, corners of radius 8, centred in its space.
class Skeleton : public QWidget {
    Q_OBJECT
public:
    Skeleton(double width, double height, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The box, centred.
    QRectF box() const;

    double width_;
    double height_;
};

// A Skeleton with a highlight band sweeping across it once a second while ambient motion is on.
class ShimmerSkeleton : public Skeleton {
    Q_OBJECT
public:
    ShimmerSkeleton(platform::ProviderContainer& container, double width, double height, QWidget* parent = nullptr);

    bool moving() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AmbientLoop* loop_;
};
