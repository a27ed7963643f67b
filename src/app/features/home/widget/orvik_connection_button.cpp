/*
 * Draws a round button from pictures rendered in advance and turns taps and keys into tapped().
 * renderCaches() draws the rays, glow, face and emblem for one diameter, and paintEvent() stacks
 * them over a backdrop fetched from the widget behind. A look drives three motions: the emblem's
 * fade, the busy arc, and a timer that turns the rays and pulses the glow while the look is lit.
 * updateAnimations() decides whether that timer runs, so changes of look, visibility or reduced
 * motion must reach it. stepPictures_ holds backdrop and rays merged, and must be cleared whenever
 * either changes.
 */
#include "features/home/widget/orvik_connection_button.h"

#include "features/home/model/connect_button_geometry.h"

#include <QKeyEvent>
#include <QTimerEvent>
#include <QWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

const QColor gold(0xD9, 0xA9, 0x3A);
const QColor busyGrey(0x6F, 0x72, 0x7E);
const QColor failedRed(0xFF, 0x45, 0x3A);
const QColor faceShadow(0x1C, 0x2B, 0x4A);
constexpr int emblemFadeMs = 300;

QColor alphaOf(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Lit is tested before busy, so a look that counted as both would get the full emblem.
double emblemOpacityFor(OrvikLook look) {
    if (isLit(look))
        return 1.0;
    return isBusy(look) ? 0.8 : 0.55;
}

// A blurred disc as a radial fade: opaque up to radius − blur / 2, clear at radius + blur / 2.
void paintSoftDisc(QPainter& painter, QPointF centre, double radius, double blur, const QColor& color) {
    // With radius 100 and blur 20 the fade ends at 110 and the solid part reaches 90 / 110 = 0.82
    // of the gradient. The max keeps that stop from going negative when the blur is more than
    // twice the radius.
    const double outer = radius + blur / 2;
    QRadialGradient gradient(centre, outer);
    const double inner = std::max(0.0, (radius - blur / 2) / outer);
    gradient.setColorAt(0, color);
    gradient.setColorAt(inner, color);
    gradient.setColorAt(1, alphaOf(color, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
}

// The whole pixels of the square within `half` of its centre.
QRect boxAround(double side, double half) {
    // Rounds outwards and clamps to the square, so no partly covered pixel is cut off: side 400
    // and half 116 give 84 to 316, a box of 232.
    const int from = std::max(0, static_cast<int>(std::floor(side / 2 - half)));
    const int to = std::min(static_cast<int>(std::ceil(side)), static_cast<int>(std::ceil(side / 2 + half)));
    return QRect(from, from, to - from, to - from);
}

// Copies the part of a picture of the whole square that lies in `box`.
void drawPart(QPainter& painter, const QPixmap& picture, const QRect& box) {
    // The target is in logical units but the source rectangle is in the picture's own pixels, so
    // it is scaled: at ratio 1.5 a box at 84 of width 232 reads from 126, 348 wide.
    const double ratio = picture.devicePixelRatio();
    painter.drawPixmap(box.topLeft(), picture,
                       QRect(QPoint(qRound(box.x() * ratio), qRound(box.y() * ratio)),
                             QSize(qRound(box.width() * ratio), qRound(box.height() * ratio))));
}

// The size is rounded up in device pixels so a fractional side still fits. The fill is needed
// because a new pixmap's content is undefined.
QPixmap blankPixmap(double side, double ratio) {
    QPixmap pixmap(QSize(static_cast<int>(std::ceil(side * ratio)), static_cast<int>(std::ceil(side * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

OrvikConnectionButton::OrvikConnectionButton(double diameter, QWidget* parent)
    : QWidget(parent)
    , diameter_(diameter)
    , emblemSource_(QStringLiteral(":/assets/images/emblem.png")) {
    setObjectName(QStringLiteral("connect_button"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);

    emblemFade_.setDuration(emblemFadeMs);
    connect(&emblemFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        emblemOpacity_ = value.toDouble();
        update();
    });
    busy_.setDuration(1400);
    busy_.setStartValue(0.0);
    busy_.setEndValue(1.0);
    // Loops until stop() is called, which setLook() and settle() do once the look is no longer
    // busy.
    busy_.setLoopCount(-1);
    connect(&busy_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        busyTurn_ = value.toDouble();
        update();
    });
    setFixedSize(sizeHint());
}

QSize OrvikConnectionButton::sizeHint() const {
    const int side = static_cast<int>(std::ceil(connect_button::squareSide(diameter_)));
    return QSize(side, side);
}

// Renders the pictures itself instead of relying on the resize event: two diameters can round up
// to the same whole side, and then no resize follows.
void OrvikConnectionButton::setDiameter(double diameter) {
    if (diameter == diameter_)
        return;
    diameter_ = diameter;
    setFixedSize(sizeHint());
    renderCaches();
    update();
}

void OrvikConnectionButton::setLook(OrvikLook look) {
    if (look == look_)
        return;
    const bool wasLit = isLit(look_);
    look_ = look;
    // The fade starts from the opacity shown now, not from the old look's target, so a change in
    // the middle of a fade doesn't jump.
    emblemFade_.stop();
    emblemFade_.setStartValue(emblemOpacity_);
    emblemFade_.setEndValue(emblemOpacityFor(look));
    emblemFade_.start();
    // A running arc is left alone, so going from one busy look to another doesn't restart its
    // turn.
    if (isBusy(look) && busy_.state() != QAbstractAnimation::Running)
        busy_.start();
    else if (!isBusy(look))
        busy_.stop();
    if (wasLit != isLit(look))
        updateAnimations();
    update();
}

void OrvikConnectionButton::setReduceAnimations(bool reduce) {
    if (reduce == reduce_)
        return;
    reduce_ = reduce;
    updateAnimations();
    update();
}

// Jumps to the end state of the current look. Stopping the fade leaves the opacity where it was,
// so the target is set by hand.
void OrvikConnectionButton::settle() {
    emblemFade_.stop();
    emblemOpacity_ = emblemOpacityFor(look_);
    if (isBusy(look_) && busy_.state() != QAbstractAnimation::Running)
        busy_.start();
    else if (!isBusy(look_))
        busy_.stop();
    updateAnimations();
    update();
}

// Gates the tapped() signal and the cursor; the look and the focus stay as they are.
void OrvikConnectionButton::setTappable(bool tappable) {
    tappable_ = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// One timer tick lasts about as long as the rays need to move one step, so successive ticks show
// successive step pictures.
int OrvikConnectionButton::motionStepMs() const {
    // 54 ms: the brightest band (4 px outside the rays' inner radius, 108 from the centre of a face of 200) moves
    // 2π × 108 / (32 × 16) = 1.3 px a step.
    return raysPeriodMs / (connect_button::rayCount * stepsPerRay);
}

// The rays look the same after each ray angle, so just the remainder counts. With 32 rays and 16
// steps, 25° leaves 2.5° of 11.25°, which is step 3. The last modulo keeps a result rounded up to
// stepsPerRay inside the vector.
int OrvikConnectionButton::currentStep() const {
    const double rayAngle = 360.0 / connect_button::rayCount;
    return static_cast<int>(std::fmod(angle_, rayAngle) / rayAngle * stepsPerRay) % stepsPerRay;
}

// Moves the origin to the centre so the picture turns about it. Restoring also drops the smoothing
// hint, which the later copies at whole pixels must not inherit.
void OrvikConnectionButton::drawRotatedRays(QPainter& painter, double angle) const {
    const double side = connect_button::squareSide(diameter_);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(side / 2, side / 2);
    painter.rotate(angle);
    painter.drawPixmap(QPointF(-side / 2, -side / 2), rays_);
    painter.restore();
}

// Returns backdrop and rays merged for the current step, or null when the caller has to paint them
// separately. The pointer is valid until stepPictures_ is next cleared.
const QPixmap* OrvikConnectionButton::stepPicture() {
    if (!motion_.isActive() || rays_.isNull() || backdrop_.isNull())
        return nullptr;
    // Counts the memory of the full set at 4 bytes a pixel before building any: a backdrop of 800
    // × 800 with 16 steps needs about 41 MB. The cast comes first so the product isn't computed in
    // int.
    const qsizetype bytes = qsizetype(backdrop_.width()) * backdrop_.height() * 4 * stepsPerRay;
    if (bytes > maxRotationCacheBytes)
        return nullptr;
    // The entries start as null pixmaps and are drawn when their step first comes up, which
    // spreads the cost over several frames.
    if (stepPictures_.empty())
        stepPictures_.resize(stepsPerRay);
    const int step = currentStep();
    QPixmap& picture = stepPictures_[static_cast<size_t>(step)];
    if (picture.isNull()) {
        // A deep copy: opaque, in the backdrop's format, so a frame copies it line by line.
        picture = backdrop_.copy();
        QPainter painter(&picture);
        // A whole number of rays on from the step's angle looks the same.
        drawRotatedRays(painter, step * 360.0 / connect_button::rayCount / stepsPerRay);
    }
    return &picture;
}

// The callback receives the button's rectangle in the coordinates of `behind`. Call
// backdropChanged() when the picture there changes, as a repaint alone doesn't notice that.
void OrvikConnectionButton::setBackdrop(QWidget* behind, BackdropPicture picture) {
    backdropBehind_ = behind;
    backdropPicture_ = std::move(picture);
    backdropChanged();
}

void OrvikConnectionButton::backdropChanged() {
    fetchBackdrop(true);
    update();
}

void OrvikConnectionButton::fetchBackdrop(bool changed) {
    QRect rect;
    // Hidden, nothing is fetched; the first frame after showing fetches it.
    if (backdropBehind_ && backdropPicture_ && isVisible())
        rect = QRect(mapTo(backdropBehind_.data(), QPoint(0, 0)), size());
    // Each paint comes through here with `changed` false, so a new picture is fetched just when
    // the button has moved, resized or become visible.
    if (!changed && rect == backdropRect_)
        return;
    // The rectangle is remembered even if the callback returns a null picture. It is then not
    // asked again for the same place until backdropChanged() is called.
    backdropRect_ = rect;
    backdrop_ = rect.isNull() ? QPixmap() : backdropPicture_(rect);
    stepPictures_.clear();
    // Opaque, the page behind the square is not painted for the button's frames.
    setAttribute(Qt::WA_OpaquePaintEvent, !backdrop_.isNull());
}

// Keeps face and emblem merged for one opacity, so a resting button needs one copy a frame.
// renderCaches() resets it when the size changes.
const QPixmap& OrvikConnectionButton::faceWithEmblem() {
    if (faceEmblem_.isNull() || faceEmblemOpacity_ != emblemOpacity_) {
        faceEmblem_ = face_.copy();
        QPainter painter(&faceEmblem_);
        painter.setOpacity(emblemOpacity_);
        const double side = connect_button::squareSide(diameter_);
        const QSizeF size = emblem_.deviceIndependentSize();
        painter.drawPixmap(QPointF((side - size.width()) / 2, (side - size.height()) / 2), emblem_);
        faceEmblemOpacity_ = emblemOpacity_;
    }
    return faceEmblem_;
}

bool OrvikConnectionButton::canBeSeen() const {
    if (!isVisible())
        return false;
    const QWidget* top = window();
    if (top->isMinimized())
        return false;
    // The handle is null until the native window exists, and a window that is covered or not yet
    // on screen may be unexposed.
    const QWindow* handle = top->windowHandle();
    return handle && handle->isExposed();
}

// Safe to call at any time with nothing changed: a running timer keeps its phase, and a stopped
// one stays stopped unless the look is lit, motion is allowed and the button can be seen.
void OrvikConnectionButton::updateAnimations() {
    const bool moving = isLit(look_) && !reduce_ && canBeSeen();
    if (!moving) {
        if (motion_.isActive()) {
            // Stand still where the motion stands; the next start goes on from here.
            advanceMotion();
            motion_.stop();
            stepPictures_.clear();
        }
        // Reduced motion while connected: the glow stands at full strength.
        if (isLit(look_) && reduce_)
            glow_ = 1;
        return;
    }
    if (motion_.isActive())
        return;
    // The clock restarts here, so time spent hidden isn't added and the rays go on from the angle
    // they stopped at.
    startAngle_ = angle_;
    sinceStart_.start();
    motion_.start(motionStepMs(), Qt::PreciseTimer, this);
}

// Needs sinceStart_ running, which holds while motion_ is active. The angle comes from elapsed
// time, not from counting ticks, so a late tick doesn't slow the rays: from 350°, a tenth of the
// period gives 386°, wrapped to 26°.
void OrvikConnectionButton::advanceMotion() {
    const double elapsed = static_cast<double>(sinceStart_.elapsed());
    angle_ = std::fmod(startAngle_ + elapsed * 360.0 / raysPeriodMs, 360.0);
    const double glowMs = startGlowMs_ + elapsed;
    glow_ = connect_button::pulseAt(glowMs, glowPeriodMs);
    // Keep the phase small so it never loses precision over a long connection.
    startAngle_ = angle_;
    startGlowMs_ = std::fmod(glowMs, 2.0 * glowPeriodMs);
    sinceStart_.start();
}

void OrvikConnectionButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() != motion_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // Catches a button that went out of sight without an event reaching it; updateAnimations()
    // then stops the timer.
    if (!canBeSeen()) {
        updateAnimations();
        return;
    }
    advanceMotion();
    update();
}

void OrvikConnectionButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Covering or uncovering the window comes as an expose event of the window, not of the widget.
    QWindow* handle = window()->windowHandle();
    // The native window can differ from the one seen at the last show, so the filter moves from
    // the old window to the new one.
    if (handle != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = handle;
        if (handle)
            handle->installEventFilter(this);
    }
    updateAnimations();
}

void OrvikConnectionButton::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateAnimations();
}

bool OrvikConnectionButton::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the window handles the event, so the check is queued to read the
    // state afterwards. With this as context, the call is dropped if the button is destroyed
    // first.
    if (watched == watchedWindow_ && (event->type() == QEvent::Expose || event->type() == QEvent::WindowStateChange))
        QMetaObject::invokeMethod(this, [this] { updateAnimations(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void OrvikConnectionButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    renderCaches();
}

// Redraws each picture that depends on the diameter, at the screen's pixel ratio. The backdrop is
// not among them; fetchBackdrop() keeps it current.
void OrvikConnectionButton::renderCaches() {
    const double ratio = devicePixelRatioF();
    const double side = connect_button::squareSide(diameter_);
    const QPointF centre(side / 2, side / 2);

    stepPictures_.clear();
    rays_ = blankPixmap(side, ratio);
    {
        QPainter painter(&rays_);
        painter.setRenderHint(QPainter::Antialiasing);
        const double inner = connect_button::raysInner(diameter_);
        const double outer = connect_button::raysOuter(diameter_);
        QRadialGradient gradient(centre, outer);
        for (const auto& stop : connect_button::rayStops(inner, outer))
            gradient.setColorAt(stop.position, alphaOf(gold, stop.opacity));
        QPainterPath wedges;
        const QRectF circle(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
        // Each wedge runs from the centre to the arc and back. All of them go into one path, so a
        // single fill with one gradient colours every ray.
        for (int i = 0; i < connect_button::rayCount; ++i) {
            wedges.moveTo(centre);
            // Qt's angles run counter-clockwise in degrees with y up; the screen's y runs down.
            wedges.arcTo(circle, -connect_button::rayStart(i) * 180 / std::numbers::pi,
                         -connect_button::raySweep * 180 / std::numbers::pi);
            wedges.closeSubpath();
        }
        painter.fillPath(wedges, gradient);
    }

    // The ring over its shadow, faded as one picture (stroking a ring each frame cost more than all the pictures of a
    // frame together).
    glowPicture_ = blankPixmap(side, ratio);
    {
        QPainter painter(&glowPicture_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.32);
        // Blur 44, spread 12 around the ring of diameter + 32.
        paintSoftDisc(painter, centre, (diameter_ + 32) / 2 + 12, 44, gold);
        painter.setOpacity(0.6);
        painter.setPen(QPen(gold, 2));
        painter.setBrush(Qt::NoBrush);
        // The radius is drawn 1 smaller because half of the 2 wide pen lies outside it: at
        // diameter 200 the line's outer edge is at 116.
        const double ring = (diameter_ + 32) / 2;
        painter.drawEllipse(centre, ring - 1, ring - 1);
    }
    // The 22 is half the blur of 44, where the soft disc turns clear: for diameter 200 that is 116
    // + 12 + 22 = 150 from the centre.
    glowBox_ = boxAround(side, (diameter_ + 32) / 2 + 12 + 22);
    // The face's shadow lies 5 below it and spreads 10.
    faceBox_ = boxAround(side, diameter_ / 2 + 16);
    // Null marks these two as stale; they are drawn again when a paint next needs them.
    faceEmblem_ = QPixmap();
    focusRing_ = QPixmap();

    face_ = blankPixmap(side, ratio);
    {
        QPainter painter(&face_);
        painter.setRenderHint(QPainter::Antialiasing);
        // Elevation 10: a soft shadow a little below the face.
        paintSoftDisc(painter, centre + QPointF(0, 5), diameter_ / 2, 20, alphaOf(faceShadow, 0.35));
        // paintSoftDisc() left the pen off, so the white disc gets no outline.
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, diameter_ / 2, diameter_ / 2);
    }

    // Leaves a margin of 13% of the diameter on each side: 200 gives 148, scaled to 296 real
    // pixels at ratio 2.
    const double emblemSide = diameter_ * (1 - 2 * 0.13);
    emblem_ = emblemSource_.isNull()
                  ? QPixmap()
                  : emblemSource_.scaled(QSize(static_cast<int>(emblemSide * ratio), static_cast<int>(emblemSide * ratio)),
                                         Qt::KeepAspectRatio, Qt::SmoothTransformation);
    emblem_.setDevicePixelRatio(ratio);
}

// Paints from back to front: backdrop, rays, glow, state ring, face with emblem, focus ring. A
// null face_ means nothing has been rendered yet.
void OrvikConnectionButton::paintEvent(QPaintEvent*) {
    if (face_.isNull())
        renderCaches();
    // Must come before stepPicture(), which merges whatever backdrop is held at that moment.
    fetchBackdrop(false);
    // Pictures are copied at whole pixels without smoothing: Qt's raster engine then blends each one directly instead
    // of handing its lines to worker threads and waiting for them.
    QPainter painter(this);
    const double side = connect_button::squareSide(diameter_);
    const QPointF centre(side / 2, side / 2);

    const bool lit = isLit(look_);
    // Without a step picture, when the motion stands still, there is no backdrop or the set would
    // be too large, backdrop and rays are painted one after the other.
    if (const QPixmap* picture = lit ? stepPicture() : nullptr) {
        painter.drawPixmap(QPoint(0, 0), *picture);
    } else {
        if (!backdrop_.isNull())
            painter.drawPixmap(QPoint(0, 0), backdrop_);
        if (lit)
            drawRotatedRays(painter, angle_);
    }
    if (lit) {
        painter.setOpacity(connect_button::glowStrength(glow_));
        drawPart(painter, glowPicture_, glowBox_);
        // Back to full opacity, or the ring and the face would fade with the glow.
        painter.setOpacity(1);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps the 3 wide pen inside diameter + 12: at 200 the middle is at 104.5, so the ring covers
    // 103 to 106, just outside the face.
    const double outerRing = (diameter_ + 12) / 2 - 1.5;
    if (isBusy(look_)) {
        // An endless ring: an arc that grows and shrinks while it turns.
        const double grow = connect_button::easeInOutCubic(busyTurn_ < 0.5 ? busyTurn_ * 2 : 2 - busyTurn_ * 2);
        const int span = static_cast<int>((30 + 240 * grow) * 16);
        // Qt counts arcs in sixteenths of a degree, and negative is clockwise. A loop makes two
        // whole turns, so the jump from 1 back to 0 can't be seen.
        const int start = static_cast<int>(-busyTurn_ * 720 * 16);
        QPen pen(look_ == OrvikLook::disconnecting ? busyGrey : gold, 3);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(centre.x() - outerRing, centre.y() - outerRing, 2 * outerRing, 2 * outerRing), start,
                        span);
    }
    if (look_ == OrvikLook::failed || look_ == OrvikLook::noProxies) {
        painter.setPen(QPen(alphaOf(failedRed, 0.8), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, outerRing, outerRing);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    // During a fade the opacity changes from frame to frame, and the merged picture would be
    // rebuilt each time. Face and emblem are therefore blended separately until the fade ends.
    if (emblem_.isNull() || emblemFade_.state() != QAbstractAnimation::Running) {
        drawPart(painter, emblem_.isNull() ? face_ : faceWithEmblem(), faceBox_);
    } else {
        drawPart(painter, face_, faceBox_);
        painter.setOpacity(emblemOpacity_);
        const QSizeF size = emblem_.deviceIndependentSize();
        painter.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), emblem_);
        painter.setOpacity(1);
    }
    if (hasFocus()) {
        const QColor focusColor = palette().color(QPalette::Highlight);
        // The colour is compared because the palette can change without a resize; a new size
        // clears the picture in renderCaches().
        if (focusRing_.isNull() || focusColor != focusColor_) {
            focusColor_ = focusColor;
            focusRing_ = blankPixmap(side, devicePixelRatioF());
            QPainter ring(&focusRing_);
            ring.setRenderHint(QPainter::Antialiasing);
            ring.setPen(QPen(focusColor, 2, Qt::DashLine));
            ring.setBrush(Qt::NoBrush);
            ring.drawEllipse(centre, diameter_ / 2 + 3, diameter_ / 2 + 3);
        }
        // The face's box is large enough: at diameter 200 the dashes end 104 from the centre and
        // the box reaches 116.
        drawPart(painter, focusRing_, faceBox_);
    }
}

// Tests the circle, edge included, so the glow and the corners of the square don't count as the
// face.
bool OrvikConnectionButton::onFace(const QPointF& point) const {
    const double side = connect_button::squareSide(diameter_);
    return QLineF(point, QPointF(side / 2, side / 2)).length() <= diameter_ / 2;
}

void OrvikConnectionButton::mouseReleaseEvent(QMouseEvent* event) {
    // The position of the release decides, so dragging off the face before letting go cancels the
    // tap.
    if (event->button() == Qt::LeftButton && tappable_ && onFace(event->position()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

// Gives the keyboard the same tap as the mouse. Other keys, and these while not tappable, go to
// the base class, which lets the parent handle them.
void OrvikConnectionButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        tappable_) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}
