#pragma once

#include "features/home/model/orvik_look.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QWindow;

// The round connect button: a white face with the emblem, gold rays turning once per 28 s and a pulsing glow ring
// while connected, a progress ring while busy and a red ring after a failure. Drawn in a square of 2.1 × the
// diameter. It only paints and reports taps; the page decides what a tap does.
//
// The rays and the glow are slow: they step on one timer only as often as the rays' bright edge moves a pixel
// (about 24 times a second), and only while the button can be seen (shown, its window exposed, not minimised).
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
    QPixmap glowShadow_;
    QPixmap face_;
    QPixmap emblem_;
    QPixmap emblemSource_;
};
