/*
 * Draws a pill-shaped widget and turns provider state into what it shows. Provider changes, the
 * callback of waits_ and taps all lead to refresh(), which reads the providers afresh, works out
 * one Face and, if it differs from the current one, starts two transitions. crossFade_ sets the
 * opacity of the old and new faces and of the shimmer child, while resize_ moves fill, border and
 * width from the stored starting values to those of face_. Painting, size hint and shimmer
 * placement use only face_, outgoing_ and these transition values, so refresh() must save the
 * starting values before it replaces face_. Mouse and keyboard input act on the look that the last
 * refresh() stored.
 */
#include "features/proxy/widget/active_proxy_delay_indicator.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/logger/logger.h"
#include "core/theme/connection_button_theme.h"
#include "core/utils/clock_provider.h"
#include "core/widget/ambient/skeleton.h"
#include "core/widget/glyphs.h"
#include "core/widget/transition.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/active/active_proxy_card.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "gen/translations.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor connectedColor = QColor::fromRgba(0xFF44A334);
const QColor pillInk(0x1C, 0x2B, 0x4A);
constexpr double pillHeight = 32;
constexpr double iconSize = 16;
constexpr double padding = 12;
constexpr double gap = 6;
const QSizeF shimmerSize(44, 12);

// Serves both as the selector of the connection listener and as the test in refresh(). An error
// hides the pill even if an earlier value is still held, and so does a state without a value.
bool shownFor(const platform::AsyncValue<ConnectionStatus>& state) {
    const ConnectionStatus* status = state.hasError() ? nullptr : state.valueOrNull();
    return status && (status->is<Connected>() || status->is<NoAvailableProxies>());
}

} // namespace

ActiveProxyDelayIndicator::ActiveProxyDelayIndicator(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , waits_(*container.read(clockProvider), [this](const std::vector<std::string>&) { refresh(); })
    , crossFade_(new Transition(container, std::chrono::milliseconds(crossFadeMs), 1, QEasingCurve::Linear, this))
    , resize_(new Transition(container, std::chrono::milliseconds(resizeMs), 1, QEasingCurve::InOutCubic, this)) {
    setObjectName(QStringLiteral("active_proxy_delay"));
    // Always as wide as its look (or the width it is moving through) and one pill high.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    pressTimer_.setSingleShot(true);
    pressTimer_.setInterval(longPressMs);
    connect(&pressTimer_, &QTimer::timeout, this, [this] {
        longPressed_ = true;
        longPress();
    });
    // outgoing_ has to go before followShimmer() runs: with it still set, a shimmer that belonged
    // to the old face would stay visible at opacity 0.
    connect(crossFade_, &Transition::changed, this, [this](double shown) {
        if (shown >= 1)
            outgoing_.reset();
        followShimmer();
        update();
    });
    // sizeHint() depends on the value of resize_ and the size policy is fixed, so the layout must
    // ask for the hint again on each step.
    connect(resize_, &Transition::changed, this, [this] {
        updateGeometry();
        update();
    });
    shimmer_ = new ShimmerSkeleton(container_, shimmerSize.width(), shimmerSize.height(), this);
    shimmer_->hide();

    // Takes whatever arguments a provider passes and ignores them, because refresh() reads all of
    // its inputs itself.
    const auto onChange = [this](const auto&...) { refresh(); };
    subscriptions_.push_back(container_.listen(connectionNotifierProvider.select(shownFor), onChange));
    subscriptions_.push_back(container_.listen(activeProxyNotifierProvider, onChange));
    subscriptions_.push_back(container_.listen(activeProxyCardProvider, onChange));
    // Another language's texts load after the choice.
    subscriptions_.push_back(container_.listen(translationsProvider, onChange));
    refresh();
}

// Can be called at any time and as often as needed: an unchanged face starts no transition, so
// repeated calls don't restart a running animation.
void ActiveProxyDelayIndicator::refresh() {
    const auto connection = container_.read(connectionNotifierProvider);
    const bool shown = shownFor(connection);
    const bool lit = !connection.hasError() && connection.valueOrNull() && connection.valueOrNull()->is<Connected>();
    card_ = container_.read(activeProxyCardProvider);
    const auto active = container_.read(activeProxyNotifierProvider);
    // Stays null while the pill is not shown, or when the active proxy has an error or no value;
    // waits_ then gets an empty list and ended() is not asked.
    const auto* outbound = shown && !active.hasError() ? active.valueOrNull() : nullptr;
    waits_.observe(outbound ? std::vector{outbound} : std::vector<const kcore::OutboundInfo*>{});
    const auto next = delayIndicatorLookOf(shown, active, card_, outbound && waits_.ended(outbound->tag()));
    // Null until the texts are loaded. Text and accessible name then stay empty, and the
    // translations listener calls this again later.
    const Translations* t = loadedTranslations(container_);
    using Kind = DelayIndicatorLook::Kind;
    QString text;
    QString accessible;
    if (t) {
        switch (next.kind) {
        case Kind::offer:
            text = accessible = t->connection().health().useFastest();
            break;
        case Kind::dead:
            text = accessible = t->pages().proxies().delay().unavailable();
            break;
        case Kind::delay:
            // A running test comes first and leaves the text empty, since the shimmer takes its
            // place. Otherwise an ended wait gives the dash, and a delay of 142 gives "142 ms".
            if (next.testing()) {
                accessible = t->pages().proxies().delay().testing();
            } else if (next.waitEnded) {
                text = QStringLiteral("—");
                accessible = t->pages().proxies().delay().timeout();
            } else {
                text = QString::number(next.delay) + QStringLiteral(" ms");
                accessible = t->pages().proxies().delay().result(QString::number(next.delay));
            }
            break;
        case Kind::loading:
            accessible = t->pages().proxies().delay().testing();
            break;
        default:
            break;
        }
    }
    const auto visible = [](const DelayIndicatorLook& look) {
        return look.kind != Kind::hidden && look.kind != Kind::none;
    };
    const Face face{next, text, lit};
    const bool wasVisible = visible(look_);
    const bool visibleLook = visible(next);
    if (face != face_ && visibleLook) {
        if (wasVisible) {
            // The tint and width move on from where they stand; the old look fades out over the new one.
            fromFill_ = fill();
            fromBorder_ = lerpColor(fromBorder_, borderOf(face_), resize_->value());
            // Must run before resize_ jumps to 0 and before face_ is replaced, as it needs the old
            // target and progress. Interrupted halfway from 68 to 90, the width continues from 68
            // + 22 * 0.5 = 79.
            fromWidth_ = fromWidth_ + (widthOf(face_) - fromWidth_) * resize_->value();
            resize_->jumpTo(0);
            resize_->moveTo(1);
            // A face that differs only in lit leaves outgoing_ alone, so with no fade running only
            // the tint moves and the text doesn't fade over itself.
            if (!(face.look == face_.look && face.text == face_.text))
                outgoing_ = face_;
        } else {
            // Out of nothing: the pill stands at its size and colour, its look fades in.
            outgoing_.reset();
            // At 1 the starting width and colours have no weight, so values left from an earlier
            // appearance don't show.
            resize_->jumpTo(1);
        }
        if (outgoing_ || !wasVisible) {
            crossFade_->jumpTo(0);
            crossFade_->moveTo(1);
        }
    }
    // Stored only now because the block above compares with the old look and face. A hidden look
    // is stored too, which makes the next visible one count as coming out of nothing.
    look_ = next;
    face_ = face;
    setAccessibleName(accessible);
    setVisible(visibleLook);
    updateGeometry();
    followShimmer();
    update();
}

// Runs on each fade step, after each refresh and on each resize, since opacity, owner and position
// can change separately.
void ActiveProxyDelayIndicator::followShimmer() {
    const auto uses = [](const Face& face) {
        return face.look.kind == DelayIndicatorLook::Kind::loading || face.look.testing();
    };
    const bool now = uses(face_);
    const bool before = outgoing_ && uses(*outgoing_);
    shimmer_->setVisible(now || before);
    if (!now && !before)
        return;
    const double shown = crossFade_->value();
    // A quarter into the fade, an arriving shimmer has opacity 0.25 and a leaving one 0.75. If
    // both faces use it, it stays at 1 instead of dimming midway.
    const double opacity = now && before ? 1 : now ? shown : 1 - shown;
    if (opacity < 1) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(shimmer_->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(shimmer_);
            shimmer_->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    } else if (shimmer_->graphicsEffect()) {
        // No effect outside a fade: the shimmer's own frames stay cheap.
        shimmer_->setGraphicsEffect(nullptr);
    }
    // Past the early return, a false now means before is true, so outgoing_ holds a face here.
    const Face& placed = now ? face_ : *outgoing_;
    const bool loading = placed.look.kind == DelayIndicatorLook::Kind::loading;
    // After the delay icon, which sits at the right in right-to-left layouts.
    const double start = loading ? padding : padding + iconSize + gap;
    // Mirrored from the right edge: in a testing pill 90 wide, start is 12 + 16 + 6 = 34, so x is
    // 90 - 34 - 44 = 12.
    const double x = layoutDirection() == Qt::RightToLeft ? width() - start - shimmerSize.width() : start;
    shimmer_->setGeometry(QRect(QPoint(static_cast<int>(x), static_cast<int>((pillHeight - shimmerSize.height()) / 2)),
                                shimmerSize.toSize()));
}

// In right-to-left layouts the shimmer is placed from the right edge, so it must move with each
// change of width.
void ActiveProxyDelayIndicator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    followShimmer();
}

// The settled width of a face, which must match the offsets used in paintFace() and
// followShimmer(). A loading face gives 44 + 24 = 68, a testing one 16 + 6 + 44 + 24 = 90. Looks
// that show nothing give 0, which sizeHint() turns into an empty size.
double ActiveProxyDelayIndicator::widthOf(const Face& face) const {
    using Kind = DelayIndicatorLook::Kind;
    const QFontMetricsF metrics(font());
    double content = 0;
    switch (face.look.kind) {
    case Kind::loading:
        content = shimmerSize.width();
        break;
    case Kind::offer:
        content = 2 * iconSize + 2 * gap + metrics.horizontalAdvance(face.text);
        break;
    case Kind::dead:
        content = iconSize + gap + metrics.horizontalAdvance(face.text);
        break;
    case Kind::delay:
        content = iconSize + gap + (face.look.testing() ? shimmerSize.width() : metrics.horizontalAdvance(face.text));
        break;
    default:
        return 0;
    }
    return std::ceil(content + 2 * padding);
}

QSize ActiveProxyDelayIndicator::sizeHint() const {
    const double target = widthOf(face_);
    if (target <= 0)
        return QSize(0, 0);
    const double width = fromWidth_ + (target - fromWidth_) * resize_->value();
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(pillHeight));
}

double ActiveProxyDelayIndicator::lookShown() const {
    return crossFade_->value();
}

double ActiveProxyDelayIndicator::tintShown() const {
    return resize_->value();
}

// The opaque base colour for both fill and border. Only the neutral looks depend on lit; offer and
// dead keep their own colour.
QColor ActiveProxyDelayIndicator::tintOf(const Face& face) const {
    using Kind = DelayIndicatorLook::Kind;
    if (face.look.kind == Kind::offer)
        return connectedColor;
    if (face.look.kind == Kind::dead)
        return palette().color(QPalette::BrightText);
    return face.lit ? pillInk : QColor(Qt::white);
}

QColor ActiveProxyDelayIndicator::fillOf(const Face& face) const {
    using Kind = DelayIndicatorLook::Kind;
    QColor fill = tintOf(face);
    fill.setAlphaF(face.look.kind == Kind::loading || face.look.kind == Kind::delay ? 0.14f : 0.18f);
    return fill;
}

QColor ActiveProxyDelayIndicator::borderOf(const Face& face) const {
    QColor border = tintOf(face);
    border.setAlphaF(0.35f);
    return border;
}

QColor ActiveProxyDelayIndicator::fill() const {
    return lerpColor(fromFill_, fillOf(face_), resize_->value());
}

void ActiveProxyDelayIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that the one-pixel border, centred on the path, lies wholly
    // inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(lerpColor(fromBorder_, borderOf(face_), resize_->value()), 1));
    painter.setBrush(fill());
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // Drawn before the clip is set, as the clip follows the same path and would cut off the outer
    // half of the ring.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    }
    // While the pill changes its width a look may be wider than it: it stays inside.
    QPainterPath clip;
    clip.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setClipPath(clip);
    const double shown = crossFade_->value();
    if (outgoing_ && shown < 1)
        paintFace(painter, *outgoing_, 1 - shown);
    paintFace(painter, face_, shown);
}

// Here x is the distance from the leading edge; iconBox and textBox mirror it for right-to-left.
// At width 90 the first icon starts at 12, or at 90 - 12 - 16 = 62 when mirrored.
void ActiveProxyDelayIndicator::paintFace(QPainter& painter, const Face& face, double opacity) const {
    using Kind = DelayIndicatorLook::Kind;
    if (opacity <= 0)
        return;
    painter.setOpacity(opacity);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = padding;
    const double iconTop = (height() - iconSize) / 2;
    const auto iconBox = [&](double at) {
        return rtl ? QRectF(width() - at - iconSize, iconTop, iconSize, iconSize) : QRectF(at, iconTop, iconSize, iconSize);
    };
    const QColor error = palette().color(QPalette::BrightText);
    QColor textColor = face.lit ? pillInk : QColor(Qt::white);
    switch (face.look.kind) {
    case Kind::offer:
        glyphs::alert(painter, iconBox(x), error);
        x += iconSize + gap;
        glyphs::bolt(painter, iconBox(x), connectedColor);
        x += iconSize + gap;
        textColor = connectedColor;
        break;
    case Kind::dead:
        glyphs::alert(painter, iconBox(x), error);
        x += iconSize + gap;
        textColor = error;
        break;
    case Kind::delay:
        glyphs::delay(painter, iconBox(x), textColor);
        x += iconSize + gap;
        break;
    // A loading face ends here: the shimmer child is its whole content.
    default:
        return;
    }
    if (face.text.isEmpty())
        return;
    painter.setPen(textColor);
    const QRectF textBox = rtl ? QRectF(0, 0, width() - x, height()) : QRectF(x, 0, width() - x, height());
    // "142 ms" reads left to right in every language; it sits next to the icon on either side.
    painter.setLayoutDirection(Qt::LeftToRight);
    // AlignAbsolute keeps left and right as given, so the side chosen here is not mirrored again.
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), face.text);
    painter.setLayoutDirection(layoutDirection());
}

void ActiveProxyDelayIndicator::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        longPressed_ = false;
        pressTimer_.start();
    }
    QWidget::mousePressEvent(event);
}

void ActiveProxyDelayIndicator::mouseReleaseEvent(QMouseEvent* event) {
    // The single-shot timer is inactive once it has fired, so a release after 500 ms doesn't tap
    // on top of the long press. A release after 200 ms taps if still inside the pill, and outside
    // it does nothing.
    if (event->button() == Qt::LeftButton && pressTimer_.isActive()) {
        pressTimer_.stop();
        if (!longPressed_ && rect().contains(event->position().toPoint()))
            tap();
    }
    QWidget::mouseReleaseEvent(event);
}

void ActiveProxyDelayIndicator::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shift+Enter stands for the long press.
        if (event->modifiers() & Qt::ShiftModifier)
            longPress();
        else
            tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Switches only for an offer with a card at hand; any other look starts a new test.
void ActiveProxyDelayIndicator::tap() {
    auto& notifier = container_.notifier(activeProxyNotifierProvider);
    if (look_.kind == DelayIndicatorLook::Kind::offer && card_) {
        const QString group = card_->groupTag;
        // The tag is a parameter and not a capture: parameters are kept in the coroutine frame,
        // while captures would go with the temporary lambda at the first suspension. Exceptions
        // are caught inside because no caller awaits the task.
        platform::startDetached([](ActiveProxyNotifier& active, QString tag) -> QCoro::Task<void> {
            try {
                co_await active.switchToLowest(std::move(tag));
            } catch (const std::exception& error) {
                infraLogger(QStringLiteral("ActiveProxyDelayIndicator"))
                    .error(QStringLiteral("Error during switch to lowest: ") + QString::fromUtf8(error.what()));
            }
        }(notifier, group));
        return;
    }
    waits_.again();
    notifier.urlTest();
    // Updates the look at once from the changed waits_, without waiting for a provider to report.
    refresh();
}

// Also runs for a delay look that is testing or whose wait has ended, as these share the same
// kind.
void ActiveProxyDelayIndicator::longPress() {
    if (look_.kind != DelayIndicatorLook::Kind::delay)
        return;
    platform::startDetached(container_.notifier(activeProxyNotifierProvider).uploadTest());
}
