#include "features/proxy/widget/active_proxy_delay_indicator.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/logger/logger.h"
#include "core/utils/clock_provider.h"
#include "core/widget/ambient/skeleton.h"
#include "core/widget/glyphs.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/active/active_proxy_card.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "gen/translations.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor connectedColor = QColor::fromRgba(0xFF44A334);
const QColor pillInk(0x1C, 0x2B, 0x4A);
constexpr double pillHeight = 32;
constexpr double iconSize = 16;
constexpr double padding = 12;
constexpr double gap = 6;
const QSizeF shimmerSize(44, 12);

bool shownFor(const platform::AsyncValue<ConnectionStatus>& state) {
    const ConnectionStatus* status = state.hasError() ? nullptr : state.valueOrNull();
    return status && (status->is<Connected>() || status->is<NoAvailableProxies>());
}

} // namespace

ActiveProxyDelayIndicator::ActiveProxyDelayIndicator(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , waits_(*container.read(clockProvider), [this](const std::vector<std::string>&) { refresh(); }) {
    setObjectName(QStringLiteral("active_proxy_delay"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    pressTimer_.setSingleShot(true);
    pressTimer_.setInterval(longPressMs);
    connect(&pressTimer_, &QTimer::timeout, this, [this] {
        longPressed_ = true;
        longPress();
    });
    fade_.setDuration(300);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        contentOpacity_ = value.toDouble();
        update();
    });
    shimmer_ = new ShimmerSkeleton(container_, shimmerSize.width(), shimmerSize.height(), this);
    shimmer_->hide();

    const auto onChange = [this](const auto&...) { refresh(); };
    subscriptions_.push_back(container_.listen(connectionNotifierProvider.select(shownFor), onChange));
    subscriptions_.push_back(container_.listen(activeProxyNotifierProvider, onChange));
    subscriptions_.push_back(container_.listen(activeProxyCardProvider, onChange));
    refresh();
}

void ActiveProxyDelayIndicator::refresh() {
    const auto connection = container_.read(connectionNotifierProvider);
    const bool shown = shownFor(connection);
    lit_ = !connection.hasError() && connection.valueOrNull() && connection.valueOrNull()->is<Connected>();
    card_ = container_.read(activeProxyCardProvider);
    const auto active = container_.read(activeProxyNotifierProvider);
    const auto* outbound = shown && !active.hasError() ? active.valueOrNull() : nullptr;
    waits_.observe(outbound ? std::vector{outbound} : std::vector<const kcore::OutboundInfo*>{});
    const auto next = delayIndicatorLookOf(shown, active, card_, outbound && waits_.ended(outbound->tag()));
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
    const bool changed = next != look_;
    look_ = next;
    text_ = text;
    setAccessibleName(accessible);
    const bool visibleLook = look_.kind != Kind::hidden && look_.kind != Kind::none;
    setVisible(visibleLook);
    shimmer_->setVisible(look_.kind == Kind::loading || look_.testing());
    updateGeometry();
    if (changed && visibleLook) {
        // A new look fades in.
        fade_.stop();
        fade_.start();
    }
    const QSize size = sizeHint();
    shimmer_->setGeometry(QRect(QPoint(static_cast<int>(look_.kind == Kind::loading ? padding : padding + iconSize + gap),
                                       static_cast<int>((size.height() - shimmerSize.height()) / 2)),
                                shimmerSize.toSize()));
    update();
}

QSize ActiveProxyDelayIndicator::sizeHint() const {
    using Kind = DelayIndicatorLook::Kind;
    const QFontMetricsF metrics(font());
    double content = 0;
    switch (look_.kind) {
    case Kind::loading:
        content = shimmerSize.width();
        break;
    case Kind::offer:
        content = 2 * iconSize + 2 * gap + metrics.horizontalAdvance(text_);
        break;
    case Kind::dead:
        content = iconSize + gap + metrics.horizontalAdvance(text_);
        break;
    case Kind::delay:
        content = iconSize + gap + (look_.testing() ? shimmerSize.width() : metrics.horizontalAdvance(text_));
        break;
    default:
        return QSize(0, 0);
    }
    return QSize(static_cast<int>(std::ceil(content + 2 * padding)), static_cast<int>(pillHeight));
}

QColor ActiveProxyDelayIndicator::tint() const {
    using Kind = DelayIndicatorLook::Kind;
    if (look_.kind == Kind::offer)
        return connectedColor;
    if (look_.kind == Kind::dead)
        return palette().color(QPalette::BrightText);
    return lit_ ? pillInk : QColor(Qt::white);
}

void ActiveProxyDelayIndicator::paintEvent(QPaintEvent*) {
    using Kind = DelayIndicatorLook::Kind;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = tint();
    fill.setAlphaF(look_.kind == Kind::loading || look_.kind == Kind::delay ? 0.14f : 0.18f);
    QColor border = tint();
    border.setAlphaF(0.35f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    }

    painter.setOpacity(contentOpacity_);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = padding;
    const double iconTop = (height() - iconSize) / 2;
    const auto iconBox = [&](double at) {
        return rtl ? QRectF(width() - at - iconSize, iconTop, iconSize, iconSize) : QRectF(at, iconTop, iconSize, iconSize);
    };
    const QColor error = palette().color(QPalette::BrightText);
    QColor textColor = lit_ ? pillInk : QColor(Qt::white);
    switch (look_.kind) {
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
    default:
        return;
    }
    if (text_.isEmpty())
        return;
    painter.setPen(textColor);
    const QRectF textBox = rtl ? QRectF(0, 0, width() - x, height()) : QRectF(x, 0, width() - x, height());
    // "142 ms" reads left to right in every language; it sits next to the icon on either side.
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text_);
}

void ActiveProxyDelayIndicator::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        longPressed_ = false;
        pressTimer_.start();
    }
    QWidget::mousePressEvent(event);
}

void ActiveProxyDelayIndicator::mouseReleaseEvent(QMouseEvent* event) {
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

void ActiveProxyDelayIndicator::tap() {
    auto& notifier = container_.notifier(activeProxyNotifierProvider);
    if (look_.kind == DelayIndicatorLook::Kind::offer && card_) {
        const QString group = card_->groupTag;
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
    refresh();
}

void ActiveProxyDelayIndicator::longPress() {
    if (look_.kind != DelayIndicatorLook::Kind::delay)
        return;
    platform::startDetached(container_.notifier(activeProxyNotifierProvider).uploadTest());
}
