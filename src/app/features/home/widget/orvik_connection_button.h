#pragma once

#include "features/home/model/orvik_look.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

// The round connect button: a white face with the emblem, gold rays turning once per 28 s and a pulsing glow ring
// while connected, a progress ring while busy and a red ring after a failure. Drawn in a square of 2.1 × the
// diameter. It only paints and reports taps; the page decides what a tap does.
class OrvikConnectionButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int raysPeriodMs = 28'000;
    static constexpr int glowPeriodMs = 2'600;

    explicit OrvikConnectionButton(double diameter, QWidget* parent = nullptr);

    void setDiameter(double diameter);
    double diameter() const { return diameter_; }
    void setLook(OrvikLook look);
    void setReduceAnimations(bool reduce);
    void setTappable(bool tappable);
    // Shows the current look's end state at once (the emblem's fade done) and its loops running.
    void settle();

    // For tests and the benchmark.
    bool animating() const { return rotation_.state() == QAbstractAnimation::Running; }
    double raysAngle() const { return angle_; }
    double glowValue() const { return glow_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateAnimations();
    bool onFace(const QPointF& point) const;
    // Pictures that change only with the size: the rays at rest, the glow's shadow and the face with its shadow.
    void renderCaches();

    double diameter_;
    OrvikLook look_ = OrvikLook::loading;
    bool reduce_ = false;
    bool tappable_ = true;
    double angle_ = 0;
    double glow_ = 0;
    double emblemOpacity_ = 0.55;
    double busyTurn_ = 0;
    QVariantAnimation rotation_;
    QVariantAnimation pulse_;
    QVariantAnimation emblemFade_;
    QVariantAnimation busy_;
    QPixmap rays_;
    QPixmap glowShadow_;
    QPixmap face_;
    QPixmap emblem_;
    QPixmap emblemSource_;
};
