#pragma once

#include "features/home/model/orvik_look.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

class QWindow;

// The round connect button: a white face with the emblem, gold rays turning once per 28 s and a pulsing glow ring
// while connected, a progress ring while busy and a red ring after a failure. Drawn in a square of 2.1 × the
// diameter. It only paints and reports taps; the page decides what a tap does.
//
// The rays and the glow are slow: they step on one timer only as often as the rays' brightest band moves about a
// pixel (16 steps from one ray to the next, 18 a second), and only while the button can be seen (shown, its window
// exposed, not minimised). While they move, the rays of each step are rotated once and kept, so a frame only copies
// pictures.
class OrvikConnectionButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int raysPeriodMs = 28'000;
    static constexpr int glowPeriodMs = 2'600;
    // Steps of the turn from one ray to the next; the rays look the same again after one ray's angle.
    static constexpr int stepsPerRay = 16;
    // The kept rotations may take this much; beyond it (a large face on a high-density screen) each frame rotates.
    static constexpr qsizetype maxRotationCacheBytes = 16 * 1024 * 1024;

    explicit OrvikConnectionButton(double diameter, QWidget* parent = nullptr);

    void setDiameter(double diameter);
    double diameter() const { return diameter_; }
    void setLook(OrvikLook look);
    void setReduceAnimations(bool reduce);
    void setTappable(bool tappable);
    // Shows the current look's end state at once (the emblem's fade done) and its loops running.
    void settle();

    // For tests and the benchmark. Animating: connected, motion not reduced, and visible.
    bool animating() const { return motion_.isActive(); }
    int motionStepMs() const;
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
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateAnimations();
    bool canBeSeen() const;
    void advanceMotion();
    const QPixmap* rotatedRays();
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
    // The rays and the glow: their values at the last (re)start, and the time since.
    QBasicTimer motion_;
    QElapsedTimer sinceStart_;
    double startAngle_ = 0;
    double startGlowMs_ = 0;
    QPointer<QWindow> watchedWindow_;
    QVariantAnimation emblemFade_;
    QVariantAnimation busy_;
    QPixmap rays_;
    // The rays at each step of one ray's angle, made when first drawn and dropped when the motion stops.
    std::vector<QPixmap> rotations_;
    QPixmap glowShadow_;
    QPixmap glowRing_;
    QPixmap focusRing_;
    QColor focusColor_;
    QPixmap face_;
    QPixmap emblem_;
    QPixmap emblemSource_;
};
