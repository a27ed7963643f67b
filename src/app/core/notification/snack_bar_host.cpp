/*
 * Shows one toast at a time in a single reused widget. A new toast is first put in waiting_;
 * showWaiting then takes it from there, at once when the area is free, otherwise when the shown
 * toast's exit ends in left(). current_ is set from showWaiting until left(), and leaving_ marks
 * the exit in between.
 */
#include "core/notification/snack_bar_host.h"

#include "core/notification/app_snack_bar.h"
#include "core/router/adaptive_layout/breakpoint.h"
#include "core/utils/clock_provider.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

namespace {
bool animationsEnabled = true;
} // namespace

void SnackBarHost::setAnimationsEnabled(bool enabled) { animationsEnabled = enabled; }

SnackBarHost::SnackBarHost(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , key_(container.read(appScaffoldMessengerKeyProvider))
    , clock_(*container.read(clockProvider)) {
    setObjectName(QStringLiteral("snackBarHost"));
    hide();
    // The host computes its own geometry from the parent's size, so it must hear of the parent's
    // resizes.
    if (parent)
        parent->installEventFilter(this);
    key_->attach(this);
}

SnackBarHost::~SnackBarHost() { key_->detach(this); }

void SnackBarHost::showAppSnackBar(const QString& message, std::optional<ToastAction> action, NotificationType type) {
    // Only the newest toast waits; the one on screen leaves at once.
    waiting_ = Waiting{message, std::move(action), type};
    // Also taken while the old toast is already fading: hideCurrentSnackBar then returns at once,
    // and left() shows whatever waits by that time. With A on screen, B and then C asked for
    // during the fade, only C follows.
    if (current_)
        hideCurrentSnackBar();
    else
        showWaiting();
}

void SnackBarHost::hideCurrentSnackBar() {
    // A second request during the fade must not start another one: left() would run twice, and the
    // second run would take away the toast that followed.
    if (!current_ || leaving_)
        return;
    leaving_ = true;
    // An entrance still running would take the exit's fade away when it ends.
    if (entrance_)
        entrance_->stop();
    // left() runs within this call here, so a waiting toast is already shown when it returns.
    if (!animationsEnabled || !isVisible()) {
        left();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(current_);
    // The widget owns its effect, so this also deletes one left by a stopped entrance.
    current_->setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(animationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, &SnackBarHost::left);
    animation_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void SnackBarHost::left() {
    leaving_ = false;
    if (current_) {
        // Kept for the next toast, without the exit's fade.
        current_->hide();
        current_->stopTimer();
        current_->setGraphicsEffect(nullptr);
    }
    // Cleared before showWaiting, which sets it to the next toast.
    current_ = nullptr;
    if (waiting_)
        showWaiting();
    else
        hide();
}

void SnackBarHost::showWaiting() {
    if (!waiting_ || !parentWidget())
        return;
    Waiting next = std::move(*waiting_);
    // Emptied before the toast is shown, or left() would show the same one again.
    waiting_.reset();
    if (toast_) {
        toast_->setContent(next.message, std::move(next.action), next.type);
    } else {
        toast_ = new AppSnackBar(next.message, std::move(next.action), next.type, clock_, this);
        // Connected once, when the widget is made; later toasts reuse the connection.
        connect(toast_, &AppSnackBar::hideRequested, this, [this] {
            if (current_)
                hideCurrentSnackBar();
        });
    }
    AppSnackBar* toast = toast_;
    current_ = toast;
    // Needs current_ and the new content, since the height comes from the text.
    place();
    toast->show();
    show();
    raise();
    if (animationsEnabled && parentWidget()->isVisible()) {
        auto* effect = new QGraphicsOpacityEffect(toast);
        effect->setOpacity(0);
        toast->setGraphicsEffect(effect);
        auto* fade = new QVariantAnimation(toast);
        fade->setDuration(animationMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        connect(fade, &QVariantAnimation::valueChanged, effect,
                [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
        connect(fade, &QVariantAnimation::finished, toast, [toast] { toast->setGraphicsEffect(nullptr); });
        entrance_ = fade;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void SnackBarHost::place() {
    QWidget* area = parentWidget();
    if (!area || !current_)
        return;
    const int width = area->width();
    const int side = toast_layout::sideMargin(width);
    const int bottom = toast_layout::bottomMargin(Breakpoint(width).isMobile());
    const int toastWidth = std::max(0, width - 2 * side);
    const int height = current_->hasHeightForWidth() ? current_->heightForWidth(toastWidth)
                                                     : current_->sizeHint().height();
    // In an area of 1000 × 700 that is not mobile, a toast 60 high gets side 260, width 480 and
    // top 700 − 16 − 60 = 624.
    setGeometry(side, area->height() - bottom - height, toastWidth, height);
    current_->setGeometry(0, 0, toastWidth, height);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The event is passed on, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void showAppSnackBar(ScaffoldMessenger& messenger, const QString& message, std::optional<ToastAction> action,
                     NotificationType type) {
    messenger.showAppSnackBar(message, std::move(action), type);
}
