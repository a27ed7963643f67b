#pragma once

#include "features/home/model/orvik_look.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;
class QWindow;

// The round connect button: a white face with the emblem, gold rays turning once per 28 s and a pulsing glow ring
// while connected, a progress ring while busy and a red ring after a failure. Drawn in a square of 2.1 × the
// diameter. It only paints and reports taps; the page decides what a tap does.
//
// The rays and the glow are slow: they step on one timer only as often as the rays' brightest band moves about a
// pixel (16 steps from one ray to the next, 18 a second), and only while the button can be seen (shown, its window
// exposed, not minimised). Given the picture of what lies behind its square (the page's light), the button is
// opaque: each step's rays are drawn over that picture once and kept, so a frame is one copy of the step's picture,
// the glow faded over it and the face with its emblem, and the page behind is not repainted.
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
    // What lies behind the button: `picture` gives the picture of a rectangle of `behind` (a null pixmap while it
    // changes, e.g. during an animation of the page; the button is then drawn over whatever `behind` paints).
    using BackdropPicture = std::function<QPixmap(const QRect& inBehind)>;
    void setBackdrop(QWidget* behind, BackdropPicture picture);
    // The picture behind changed (not only the button's place on it).
    void backdropChanged();
    bool isOpaque() const { return !backdrop_.isNull(); }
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
    int currentStep() const;
    // The backdrop with the rays of the current step, made once per step while the rays move.
    const QPixmap* stepPicture();
    void drawRotatedRays(QPainter& painter, double angle) const;
    // Fetches the picture behind the square when the square moved on it or it changed.
    void fetchBackdrop(bool changed);
    // The face with its emblem at the emblem's current opacity.
    const QPixmap& faceWithEmblem();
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
    QPointer<QWidget> backdropBehind_;
    BackdropPicture backdropPicture_;
    QRect backdropRect_;
    QPixmap backdrop_;
    // The backdrop with the rays at each step of one ray's angle, made when first drawn and dropped when the motion
    // stops or the backdrop changes.
    std::vector<QPixmap> stepPictures_;
    // The glow's shadow with its ring over it, faded as a whole, and the square it covers.
    QPixmap glowPicture_;
    QRect glowBox_;
    QRect faceBox_;
    QPixmap faceEmblem_;
    double faceEmblemOpacity_ = -1;
    QPixmap focusRing_;
    QColor focusColor_;
    QPixmap face_;
    QPixmap emblem_;
    QPixmap emblemSource_;
};
