/*
 * Draws the two-part card at the bottom of home and keeps it in step with the app's state. The
 * constructor builds the widgets once and listens to the providers; a change runs refresh or
 * refreshSpeeds, which read the current state again instead of using the notified value. refresh
 * turns look, proxy, profile and texts into content_, and painting, colours and input then go by
 * content_.connected. Width is a separate input: applyWidth switches between the wide and compact
 * arrangement, and elideTitle cuts the texts to fit.
 */
#include "features/home/widget/status_card.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/utils/byte_formatter.h"
#include "core/widget/glyphs.h"
#include "core/widget/painted_box.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/active/active_proxy_card.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/proxy/widget/ip_country_flag.h"
#include "features/stats/notifier/stats_notifier.h"
#include "gen/translations.h"
#include "router/router.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor cardInk(0x1C, 0x2B, 0x4A);
const QColor dividerLit(0xEC, 0xE7, 0xDB);
const QColor greenDot(0x34, 0xC7, 0x59);
const QColor pillFill(0xF5, 0xF1, 0xE8);

// Scales the colour's own opacity instead of replacing it: white at 217 of 255 (0.85) with value
// 0.7 comes out at about 0.6.
QColor alpha(QColor color, double value) {
    color.setAlphaF(static_cast<float>(value * color.alphaF()));
    return color;
}

QFont textFont(int pixels, int weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Serves both as the subscription's selector and to read the state, so the two agree on what a
// change is. Download comes first; without a value the pair is 0, 0.
std::pair<qint64, qint64> speedsOf(const platform::AsyncValue<kcore::SystemInfo>& stats) {
    const auto* info = stats.valueOrNull();
    return info ? std::pair<qint64, qint64>{info->downlink(), info->uplink()} : std::pair<qint64, qint64>{0, 0};
}

} // namespace

// The container is kept as a reference and must outlive the card. The order in which items join
// the rows matters: applyWidth addresses them by index.
StatusCard::StatusCard(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(QStringLiteral("status_card"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);

    leftHalf_ = new QWidget(this);
    leftHalf_->setObjectName(QStringLiteral("status_card_location"));
    leftHalf_->installEventFilter(this);
    auto* left = new QHBoxLayout(leftHalf_);
    left->setContentsMargins(16, 12, 16, 12);
    left->setSpacing(10);
    flag_ = new IPCountryFlag(QString(), 44, 22, 0, std::nullopt, leftHalf_);
    flag_->setFixedSize(36, 36);
    // Takes the flag's place when no country is known; refresh shows one or the other. The lambda
    // reads content_ at paint time, so a repaint is enough to change the colour.
    disc_ = new PaintedBox(QSize(36, 36), [this](QPainter& painter, const QRectF& box, const QWidget&) {
        const bool lit = content_.connected;
        painter.setPen(Qt::NoPen);
        painter.setBrush(alpha(lit ? cardInk : QColor(255, 255, 255, 217), lit ? 0.08 : 0.18));
        painter.drawEllipse(box);
    }, leftHalf_);
    left->addWidget(flag_);
    left->addWidget(disc_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(leftHalf_);
    title_->setObjectName(QStringLiteral("status_card_title"));
    title_->setFont(textFont(14, QFont::DemiBold));
    subtitle_ = new QLabel(leftHalf_);
    subtitle_->setObjectName(QStringLiteral("status_card_subtitle"));
    subtitle_->setFont(textFont(12));
    subtitle_->setWordWrap(true);
    // Room for two wrapped lines and 2 pixels more: at a line spacing of 15 that is 32. A longer
    // subtitle cannot make the card taller.
    subtitle_->setMaximumHeight(QFontMetrics(subtitle_->font()).lineSpacing() * 2 + 2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    left->addLayout(texts, 1);
    connectedMarks_ = new QWidget(leftHalf_);
    auto* marks = new QHBoxLayout(connectedMarks_);
    marks->setContentsMargins(8, 0, 0, 0);
    marks->setSpacing(4);
    marks->addWidget(new PaintedBox(QSize(10, 10), [](QPainter& painter, const QRectF& box, const QWidget&) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(greenDot);
        painter.drawEllipse(box);
    }, connectedMarks_));
    marks->addWidget(new PaintedBox(QSize(18, 18), [](QPainter& painter, const QRectF& box, const QWidget& self) {
        glyphs::chevronRight(painter, box, alpha(cardInk, 0.7), self.layoutDirection() == Qt::RightToLeft);
    }, connectedMarks_));
    left->addWidget(connectedMarks_);

    rightHalf_ = new QWidget(this);
    auto* right = new QHBoxLayout(rightHalf_);
    right->setContentsMargins(16, 12, 16, 12);
    right->setSpacing(14);
    speedLabel_ = new QLabel(rightHalf_);
    speedLabel_->setFont(textFont(12));
    right->addWidget(speedLabel_);
    auto* speeds = new QVBoxLayout;
    speeds->setSpacing(2);
    down_ = new QLabel(rightHalf_);
    down_->setObjectName(QStringLiteral("status_card_download"));
    up_ = new QLabel(rightHalf_);
    up_->setObjectName(QStringLiteral("status_card_upload"));
    for (auto* label : {down_, up_}) {
        label->setFont(textFont(14, QFont::DemiBold));
        speeds->addWidget(label);
    }
    up_->setWordWrap(true);
    // The speeds stay next to their label on either side; the room is left between them and the delay.
    right->addLayout(speeds);
    right->addStretch(1);
    delayPill_ = new QWidget(rightHalf_);
    delayPill_->setObjectName(QStringLiteral("status_card_delay"));
    auto* pill = new QHBoxLayout(delayPill_);
    pill->setContentsMargins(10, 4, 10, 4);
    pill->setSpacing(6);
    pill->addWidget(new PaintedBox(QSize(16, 16), [](QPainter& painter, const QRectF& box, const QWidget&) {
        glyphs::networkCheck(painter, box, cardInk);
    }, delayPill_));
    delayText_ = new QLabel(delayPill_);
    delayText_->setFont(textFont(12, QFont::DemiBold));
    // The pill has the same light fill in both states, so its text keeps one colour and
    // applyColors leaves it out. The value repeats cardInk; change both together.
    delayText_->setStyleSheet(QStringLiteral("color: #1C2B4A;"));
    pill->addWidget(delayText_);
    delayPill_->installEventFilter(this);
    right->addWidget(delayPill_, 0, Qt::AlignVCenter);

    row->addWidget(leftHalf_, 1);
    row->addWidget(rightHalf_, 1);

    const auto onChange = [this](const auto&...) { refresh(); };
    subscriptions_.push_back(container_.listen(activeProxyCardProvider, onChange));
    subscriptions_.push_back(container_.listen(activeProfileProvider, onChange));
    subscriptions_.push_back(container_.listen(activeProxyNotifierProvider, onChange));
    // Another language: its texts load after the choice, so the card follows the text tree.
    subscriptions_.push_back(container_.listen(translationsProvider, [this](const auto&...) {
        refresh();
        // The speeds are written with the language's digits.
        refreshSpeeds();
    }));
    // Only the pair of speeds: other statistics do not touch the card.
    subscriptions_.push_back(
        container_.listen(statsNotifierProvider.select(speedsOf), [this](const auto&...) { refreshSpeeds(); }));
    refresh();
    refreshSpeeds();
}

void StatusCard::setLook(OrvikLook look) {
    if (look == look_)
        return;
    look_ = look;
    refresh();
}

void StatusCard::refresh() {
    // Until the texts are loaded the card keeps what it shows. setLook has stored look_ by then,
    // so the refresh from the translations subscription uses the latest look.
    const Translations* texts = loadedTranslations(container_);
    if (!texts)
        return;
    const Translations& t = *texts;
    const bool lit = isLit(look_);
    // Outside a lit look no proxy is passed on, even if the provider still holds one.
    const auto card = lit ? container_.read(activeProxyCardProvider) : std::nullopt;
    std::optional<QString> profileName;
    // Two things may be absent: the value itself (profile is null) and an active profile within it
    // (*profile is null). In both cases profileName stays empty.
    const auto activeProfile = container_.read(activeProfileProvider);
    if (const auto* profile = activeProfile.valueOrNull(); profile && *profile)
        profileName = (*profile)->name();
    content_ = statusCardContentOf(look_, card, profileName, t);
    elideTitle();
    title_->setToolTip(content_.title);
    flag_->setVisible(content_.countryCode.has_value());
    disc_->setVisible(!content_.countryCode.has_value());
    if (content_.countryCode) {
        flag_->setCountry(*content_.countryCode);
        flag_->setAccessibleName(t.pages().proxies().ipInfo().country());
    }
    connectedMarks_->setVisible(content_.connected);
    leftHalf_->setCursor(content_.connected ? Qt::PointingHandCursor : Qt::ArrowCursor);
    leftHalf_->setFocusPolicy(content_.connected ? Qt::StrongFocus : Qt::NoFocus);
    speedLabel_->setText(t.pages().home().speed());

    const auto active = container_.read(activeProxyNotifierProvider);
    // After an error no outbound is used, even if an older value is at hand. delayPillOf then gets
    // 0 and decides whether there is a delay to show.
    const auto* outbound = active.hasError() ? nullptr : active.valueOrNull();
    delay_ = delayPillOf(look_, outbound ? outbound->url_test_delay() : 0);
    // applyWidth repeats this condition, because the delay and the width can each change alone;
    // keep the two alike.
    delayPill_->setVisible(delay_.has_value() && !compact_);
    if (delay_)
        delayText_->setText(QString::number(*delay_) + QStringLiteral(" ms"));
    applyColors();
    update();
}

// Cuts from content_, not from the label's current text, so a widened card gets the full words
// back. The subtitle is cut just when compact; wide, it wraps. The floor of 40 pixels keeps the
// start of a text while its label is still very narrow.
void StatusCard::elideTitle() {
    title_->setText(QFontMetrics(title_->font()).elidedText(content_.title, Qt::ElideRight, std::max(40, title_->width())));
    subtitle_->setToolTip(content_.subtitle);
    subtitle_->setText(compact_ ? QFontMetrics(subtitle_->font())
                                      .elidedText(content_.subtitle, Qt::ElideRight, std::max(40, subtitle_->width()))
                                : content_.subtitle);
}

void StatusCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
    // After the halves took their new widths.
    QTimer::singleShot(0, this, [this] { elideTitle(); });
}

void StatusCard::applyWidth() {
    // A width of 519 is compact, 520 is wide. The rest runs just when that line is crossed; the
    // constructor sets the wide values, which match the initial compact_ of false.
    const bool compact = width() < compactWidth;
    if (compact == compact_)
        return;
    compact_ = compact;
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Compact, of 420 pixels left after the gap the location gets 240 (4 of 7) and the speeds 180,
    // as far as minimum widths allow.
    row->setStretch(0, compact ? 4 : 1);
    row->setStretch(1, compact ? 3 : 1);
    // One line of address then, cut with an ellipsis, rather than a third line cut off.
    subtitle_->setWordWrap(!compact);
    // The cast relies on the constructor giving this half a QHBoxLayout. Its items are 0 the speed
    // label, 1 the speeds, 2 the stretch and 3 the pill.
    auto* right = static_cast<QHBoxLayout*>(rightHalf_->layout());
    right->setContentsMargins(compact ? 12 : 16, 12, compact ? 12 : 16, 12);
    // Compact, the speeds take the whole half; wide, the room stays between them and the delay.
    right->setStretch(1, compact ? 1 : 0);
    right->setStretch(2, compact ? 0 : 1);
    for (auto* label : {down_, up_})
        label->setFont(textFont(compact ? 13 : 14, QFont::DemiBold));
    speedLabel_->setVisible(!compact);
    delayPill_->setVisible(delay_.has_value() && !compact);
}

void StatusCard::refreshSpeeds() {
    // Reads the whole state, not the selected pair, because a pair of zeros alone would not tell
    // an error from idle traffic.
    const auto stats = container_.read(statsNotifierProvider);
    // An error keeps the last speeds.
    if (!stats.hasError())
        speeds_ = speedsOf(stats);
    // The arrow stays with its number (a no-break space) when the upload takes a second line.
    down_->setText(QStringLiteral("↓\u00A0") + ByteFormatter::speed(speeds_.first));
    up_->setText(QStringLiteral("↑\u00A0") + ByteFormatter::speed(speeds_.second));
}

void StatusCard::applyColors() {
    const bool lit = content_.connected;
    const QColor main = lit ? cardInk : QColor(255, 255, 255, 217);
    const QColor secondary = alpha(main, 0.7);
    const auto paint = [](QLabel* label, const QColor& color) {
        // Changes one role in a copy, so the label's other palette colours stay as they were.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    paint(title_, main);
    paint(down_, main);
    paint(up_, main);
    paint(subtitle_, secondary);
    paint(speedLabel_, secondary);
}

void StatusCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool lit = content_.connected;
    painter.setPen(Qt::NoPen);
    painter.setBrush(lit ? QColor(Qt::white) : QColor(255, 255, 255, 26));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    const double x = rightHalf_->geometry().left() - 0.5;
    painter.setPen(QPen(lit ? dividerLit : QColor(255, 255, 255, 36), 1));
    painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    // The focus mark of the left half is drawn here, on the card beneath it. The outline runs 2
    // pixels inside with a pen of 2, so it covers 1 to 3 pixels from the edge.
    if (leftHalf_->hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(leftHalf_->geometry()).adjusted(2, 2, -2, -2), 12, 12);
    }
}

bool StatusCard::eventFilter(QObject* watched, QEvent* event) {
    // A filter runs before the widget's own handler, so this fill lies under the pill's icon and
    // text. Returning false lets the paint event go on to the pill.
    if (watched == delayPill_ && event->type() == QEvent::Paint) {
        QPainter painter(delayPill_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pillFill);
        const QRectF box(delayPill_->rect());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        return false;
    }
    if (watched != leftHalf_ || !content_.connected)
        return QWidget::eventFilter(watched, event);
    const bool clicked = event->type() == QEvent::MouseButtonRelease &&
                         static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool keyed = event->type() == QEvent::KeyPress &&
                       (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
    // The card draws the focus mark, so a focus change of its child must repaint the card. The
    // event is not consumed here.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    if (clicked || keyed) {
        // An event handler cannot wait for the navigation task, so it is started detached.
        // Returning true ends the event here.
        platform::startDetached(container_.read(appRouterNotifierProvider)->goNamed(QStringLiteral("proxies")));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
