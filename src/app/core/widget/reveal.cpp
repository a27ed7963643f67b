/*
 * Two small animators turn the 0-to-1 value of a Transition into something visible: one caps a
 * box's maximum height, the other paints a widget faded and shifted. Each is a QObject child of
 * the widget it acts on, and its Transition is a child of the animator, so all of them go with the
 * widget. A public call sets the transition's target, the transition emits changed, and apply()
 * writes the value to the widget.
 */
#include "core/widget/reveal.h"

#include "core/widget/transition.h"

#include <QGraphicsEffect>
#include <QLayout>
#include <QPainter>
#include <QWidget>

HeightReveal::HeightReveal(platform::ProviderContainer& container, QWidget* box, std::chrono::milliseconds duration,
                           bool open)
    : QObject(box)
    , box_(box)
    , transition_(new Transition(container, duration, open ? 1 : 0, QEasingCurve::OutCubic, this))
    , open_(open) {
    // The box's own minimum would hold it open: its height is what the opening gives it.
    if (box->layout())
        box->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    connect(transition_, &Transition::changed, this, [this](double opened) { apply(opened); });
    // The transition emits nothing for its starting value, so the first state is applied by hand.
    apply(transition_->value());
}

void HeightReveal::setOpen(bool open) {
    // The flag flips at once, while opening() trails behind until the transition arrives.
    open_ = open;
    transition_->moveTo(open ? 1 : 0);
}

double HeightReveal::opening() const {
    return transition_->value();
}

void HeightReveal::apply(double opened) {
    if (opened >= 1) {
        box_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else if (opened <= 0) {
        box_->setMaximumHeight(0);
    } else {
        // Measured again on each step between the ends, so content that changes midway still gets
        // the right cap. With opened at 0.5 and a full height of 121 the cap is int(60.5) = 60.
        int full = 0;
        if (full_)
            full = full_();
        else if (box_->hasHeightForWidth() && box_->width() > 0)
            full = box_->heightForWidth(box_->width());
        else
            full = box_->sizeHint().height();
        box_->setMaximumHeight(int(opened * full));
    }
    box_->setVisible(opened > 0);
    if (changed_)
        changed_();
}

namespace {

// Draws its widget at an opacity, moved down by an offset.
class FadeSlideEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void set(double opacity, double drop) {
        opacity_ = opacity;
        drop_ = drop;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
        painter->save();
        // Multiplied in, so opacity already on the painter is kept: 0.5 there and 0.5 here draw at
        // 0.25.
        painter->setOpacity(painter->opacity() * opacity_);
        painter->drawPixmap(QPointF(offset) + QPointF(0, drop_), picture);
        painter->restore();
    }

private:
    double opacity_ = 0;
    double drop_ = 0;
};

} // namespace

FadeSlideIn::FadeSlideIn(platform::ProviderContainer& container, QWidget* target, std::chrono::milliseconds duration,
                         int rise)
    : QObject(target)
    , target_(target)
    , transition_(new Transition(container, duration, 1, QEasingCurve::OutCubic, this))
    , rise_(rise) {
    connect(transition_, &Transition::changed, this, [this](double progress) { apply(progress); });
}

void FadeSlideIn::play() {
    // The transition rests at 1, where moveTo(1) alone would return early, so each play first goes
    // back to 0.
    transition_->jumpTo(0);
    transition_->moveTo(1);
}

double FadeSlideIn::progress() const {
    return transition_->value();
}

void FadeSlideIn::apply(double progress) {
    if (progress >= 1) {
        // In place: nothing is drawn through an effect any more.
        target_->setGraphicsEffect(nullptr);
        return;
    }
    // The widget owns its effect and deletes it on replacement, so it is looked up here and no
    // pointer is kept.
    auto* effect = dynamic_cast<FadeSlideEffect*>(target_->graphicsEffect());
    if (!effect) {
        effect = new FadeSlideEffect(target_);
        target_->setGraphicsEffect(effect);
    }
    // With rise_ at 8 and progress at 0.25 the widget is drawn 6 pixels low at quarter opacity.
    effect->set(progress, (1 - progress) * rise_);
}
