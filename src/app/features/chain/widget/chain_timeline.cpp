/*
 * Builds the rows of the chain page: a header pill with icon, title, final-IP mark and mode
 * button, and below it an arrow beside the message and the child widgets. The settings are the
 * single source of truth. A menu pick only writes the chain status and the slot's mode; the
 * listeners of the button and of the timeline then call their own refresh, which reads the
 * settings back and starts the fades. Colours come from the palette while painting, or are set
 * again on a palette change.
 */
#include "features/chain/widget/chain_timeline.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/theme/app_icons.h"
#include "core/theme/widget/current_scheme.h"
#include "core/widget/painted_box.h"
#include "features/chain/model/chain_menu_choice.h"
#include "features/chain/widget/chain_icons.h"
#include "features/common/widget/shared_views.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

ColorScheme schemeNow() {
    return currentScheme(QApplication::palette());
}

bool darkPalette(const QPalette& palette) {
    // Judges the theme by its window background: a lightness of 0 to 127 out of 255 counts as
    // dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

// The one place that ties a slot to its mode preference; menu, button and timeline read through
// it, so they agree on the setting.
const platform::NotifierProvider<PreferencesNotifier<ChainMode, QString>>& modeOption(ChainType slot) {
    return slot == ChainType::extraSecurity ? ConfigOptions::extraSecurityMode : ConfigOptions::unblockerMode;
}

::Glyph levelGlyph(ChainTimelineLevel level) {
    switch (level) {
    case ChainTimelineLevel::app:
        return ::Glyph::laptop;
    case ChainTimelineLevel::extraSecurity:
        return ::Glyph::shield;
    case ChainTimelineLevel::mainProfile:
        return ::Glyph::lan;
    case ChainTimelineLevel::unblocker:
        return ::Glyph::meetingRoom;
    case ChainTimelineLevel::filtering:
        return ::Glyph::wifi;
    }
    return ::Glyph::info;
}

// Writes the chain status first and waits, then the slot's mode.
QCoro::Task<void> applyChoice(platform::ProviderContainer& container, ChainType slot, std::optional<ChainMode> mode) {
    // Decided once, from the status before any write. Picking warp for unblocker while
    // extraSecurity is on writes the status unblocker, then the mode warp.
    const auto write = chainMenuChoice(slot, mode, container.read(ConfigOptions::chainStatus));
    if (write.status)
        co_await container.notifier(ConfigOptions::chainStatus).update(*write.status);
    if (write.mode)
        co_await container.notifier(modeOption(slot)).update(*write.mode);
}

} // namespace

std::vector<AdaptiveMenuItem> chainModeMenuItems(platform::ProviderContainer& container, ChainType slot) {
    // Null until translations are loaded; the entries then have empty labels but still work.
    const Translations* t = loadedTranslations(container);
    const bool on = isEnable(slot, container.read(ConfigOptions::chainStatus));
    const auto mode = container.read(modeOption(slot));
    const auto check = [](bool checked) { return checked ? std::optional(::Glyph::check) : std::nullopt; };
    std::vector<AdaptiveMenuItem> items;
    // Checked whenever the status does not name this slot, so also while the other slot is on. The
    // actions keep a reference to the container, which must outlive the items.
    items.push_back({t ? t->common().disable() : QString(), AppIcons::icon(::Glyph::block), check(!on), false,
                     [&container, slot] { platform::startDetached(applyChoice(container, slot, std::nullopt)); },
                     QStringLiteral("chain_mode_off")});
    // Only these two modes are offered; if the slot is on with the mode profile, no entry is
    // checked.
    for (const ChainMode choice : {ChainMode::psiphon, ChainMode::warp})
        items.push_back({t ? present(choice, *t) : QString(), chainModeIcon(choice), check(on && mode == choice), false,
                         [&container, slot, choice] { platform::startDetached(applyChoice(container, slot, choice)); },
                         QStringLiteral("chain_mode_%1").arg(enumName(choice))});
    return items;
}

ChainModeButton::ChainModeButton(platform::ProviderContainer& container, ChainType slot, QWidget* parent)
    : QToolButton(parent)
    , container_(container)
    , slot_(slot)
    , label_(new CustomTextScroll(QString(), this))
    , menu_(new AdaptiveMenu({}, this)) {
    setObjectName(QStringLiteral("chain_mode_button_%1").arg(enumName(slot)));
    menu_->menu()->setObjectName(QStringLiteral("chain_mode_menu"));
    // Its checks follow the hop: built afresh each time it opens.
    connect(this, &QToolButton::clicked, this, [this] {
        menu_->setItems(chainModeMenuItems(container_, slot_));
        menu_->toggle();
    });
    label_->setObjectName(QStringLiteral("chain_mode_label"));
    // The label lies on top of the button, so without this it would take the clicks meant to open
    // the menu.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    blendAnimation_.setDuration(200);
    // The animation only moves blend_ and asks for a repaint; fillColor turns the value into a
    // colour.
    connect(&blendAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        blend_ = value.toDouble();
        update();
    });
    const auto onChange = [this](const auto&...) { refresh(); };
    // Two settings decide what the button shows, so both lead to the same refresh, and the call
    // after them sets the first state.
    subscriptions_.push_back(container_.listen(ConfigOptions::chainStatus, onChange));
    subscriptions_.push_back(container_.listen(modeOption(slot), onChange));
    refresh();
}

void ChainModeButton::refresh() {
    const Translations* t = loadedTranslations(container_);
    on_ = isEnable(slot_, container_.read(ConfigOptions::chainStatus));
    const auto mode = container_.read(modeOption(slot_));
    // This text is not painted by the button itself, as paintEvent does not call the base class;
    // label_ shows it.
    setText(t ? (on_ ? present(mode, *t) : t->common().disable()) : QString());
    label_->setText(text());
    setIcon(on_ ? chainModeIcon(mode) : QIcon());
    // The colours themselves are read when painting, so a theme change shows at once.
    const double target = on_ ? 1.0 : 0.0;
    // The first refresh jumps to its end state, so a button for an active hop does not fade in
    // when the page opens.
    if (!shown_) {
        shown_ = true;
        blend_ = target;
    } else if (target != blend_) {
        // Starts from the present blend, so a switch back halfway, say at 0.4, returns from 0.4
        // without a jump.
        blendAnimation_.stop();
        blendAnimation_.setStartValue(blend_);
        blendAnimation_.setEndValue(target);
        blendAnimation_.start();
    }
    // The text and the presence of the icon both move the label and change the size hint, so
    // position and layout are renewed together.
    placeLabel();
    updateGeometry();
    update();
}

QRect ChainModeButton::labelBox() const {
    // 12 of padding, then 16 for the icon and 6 of gap when on; the end keeps 4 + 16 + 8 for the
    // arrow. A button 120 wide that is on has its label at 34 with a width of 58.
    const int start = 12 + (on_ ? 22 : 0);
    // Never negative, even when the button is narrower than its fixed parts.
    const int width = std::max(0, this->width() - start - 4 - 16 - 8);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int height = label_->sizeHint().height();
    // Right to left, the start offset counts from the right edge: the same 120-wide button puts
    // the label at x = 28.
    return {rtl ? this->width() - start - width : start, (this->height() - height) / 2, width, height};
}

void ChainModeButton::placeLabel() {
    label_->setGeometry(labelBox());
    QPalette palette = label_->palette();
    // The colour is stored in the label's own palette and does not follow the theme by itself, so
    // this has to run again after each palette change.
    palette.setColor(QPalette::WindowText, on_ ? schemeNow().onPrimaryContainer : schemeNow().onSecondaryContainer);
    label_->setPalette(palette);
}

void ChainModeButton::resizeEvent(QResizeEvent* event) {
    QToolButton::resizeEvent(event);
    placeLabel();
}

void ChainModeButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::FontChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        // The font goes first, because labelBox takes its height from the label's size hint.
        label_->setFont(font());
        placeLabel();
    }
}

QSize ChainModeButton::sizeHint() const {
    const int icon = on_ ? 16 + 6 : 0;
    // The same parts as in labelBox, which must stay in step: a 60-wide label while on asks for
    // 122, and at 122 labelBox gives back exactly 60.
    return QSize(12 + icon + label_->sizeHint().width() + 4 + 16 + 8, 28);
}

QColor ChainModeButton::fillColor() const {
    const ColorScheme scheme = schemeNow();
    const QColor off = scheme.secondaryContainer;
    const QColor on = scheme.primaryContainer;
    // At both ends the scheme colour is returned as it is, without a trip through floating-point
    // channels.
    if (blend_ <= 0 || blend_ >= 1)
        return blend_ <= 0 ? off : on;
    // Linear per channel, alpha included; at blend 0.5 each channel is halfway between off and on.
    const auto channel = [this](float a, float b) { return a + (b - a) * static_cast<float>(blend_); };
    return QColor::fromRgbF(channel(off.redF(), on.redF()), channel(off.greenF(), on.greenF()),
                            channel(off.blueF(), on.blueF()), channel(off.alphaF(), on.alphaF()));
}

void ChainModeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // The content colour switches at once with on_, while the fill behind it takes 200 ms to
    // follow.
    const QColor content = on_ ? schemeNow().onPrimaryContainer : schemeNow().onSecondaryContainer;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Takes a distance from the start edge and mirrors it for right-to-left, so the drawing below
    // is written once for both directions.
    const auto box = [&](int at, int width) {
        return rtl ? QRect(this->width() - at - width, 0, width, height()) : QRect(at, 0, width, height());
    };
    // Trimmed equally above and below to centre 16 pixels: at height 28, 6 go from each side.
    if (on_)
        icon().paint(&painter, box(12, 16).adjusted(0, (height() - 16) / 2, 0, -(height() - 16) / 2));
    // The label is its own scrolling line (placeLabel).
    const int arrow = 16;
    AppIcons::icon(::Glyph::arrowDropDown, content)
        .paint(&painter, box(width() - 8 - arrow, arrow).adjusted(0, (height() - arrow) / 2, 0, -(height() - arrow) / 2));
    if (hasFocus()) {
        // The ring is 2 wide and its outline is inset by 1, so it stays inside the widget.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0, height() / 2.0);
    }
}

ChainTimelineArrow::ChainTimelineArrow(bool arrowHead, QWidget* parent)
    : QWidget(parent)
    , arrowHead_(arrowHead) {
    setFixedWidth(static_cast<int>(8.5 + 12));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChainTimelineArrow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The 8.5 gap belongs to the start side, so right to left the arrow begins at 0.
    const double left = rtl ? 0 : 8.5;
    const double middle = left + 6;
    QPen pen(palette().color(QPalette::WindowText), 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const double h = height();
    // With a head and h = 60, the shaft ends at 54 and the barbs run from y = 52 down to the tip
    // at 60.
    painter.drawLine(QPointF(middle, 0), QPointF(middle, arrowHead_ ? h - 6 : h));
    if (arrowHead_)
        painter.drawPolyline(QList<QPointF>{QPointF(left, h - 8), QPointF(middle, h), QPointF(left + 12, h - 8)});
}

ChainTimeline::ChainTimeline(platform::ProviderContainer& container, ChainTimelineLevel level, QList<QWidget*> children,
                             QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , level_(level) {
    setObjectName(QStringLiteral("chain_timeline_%1").arg(enumName(level)));
    const Translations* t = loadedTranslations(container_);
    // The texts are taken once, at construction; refresh does not renew them, so they stay as they
    // are for the widget's life.
    const auto text = t ? present(level, *t) : ChainTimelineText{};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    header_->setFixedHeight(32);
    // The header is a plain widget; eventFilter paints the pill behind its children.
    header_->installEventFilter(this);
    auto* row = new QHBoxLayout(header_);
    // The mode button sits inside the pill, which ends 16 short of the header's end.
    row->setContentsMargins(6, 0, 16 + 2, 0);
    row->setSpacing(8);
    // Only these two levels have a hop slot. From here on a non-null typeIcon_ stands for that,
    // both for adding the button and for reading the slot's mode.
    if (level == ChainTimelineLevel::extraSecurity || level == ChainTimelineLevel::unblocker) {
        typeIcon_ = new ChainTypeIcon(container_, level == ChainTimelineLevel::extraSecurity ? ChainType::extraSecurity
                                                                                            : ChainType::unblocker,
                                      header_);
        row->addWidget(typeIcon_);
    } else {
        const auto glyph = levelGlyph(level);
        row->addWidget(new PaintedBox(QSize(22, 22), [glyph](QPainter& painter, const QRectF& box, const QWidget& self) {
            const QColor muted = self.palette().color(QPalette::PlaceholderText);
            AppIcons::icon(glyph, muted).paint(&painter, QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)).toAlignedRect());
        }, header_));
    }
    auto* title = new QLabel(text.title, header_);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    row->addWidget(title);
    finalIp_ = new QLabel(t ? t->pages().settings().chain().finalIp() : QString(), header_);
    finalIp_->setObjectName(QStringLiteral("chain_final_ip"));
    // Fading by effect instead of hiding the label keeps its place in the row, so nothing beside
    // it shifts. The label takes ownership of the effect.
    auto* fade = new QGraphicsOpacityEffect(finalIp_);
    fade->setOpacity(0);
    finalIp_->setGraphicsEffect(fade);
    row->addWidget(finalIp_);
    row->addStretch(1);
    if (typeIcon_)
        row->addWidget(new ChainModeButton(container_, level == ChainTimelineLevel::extraSecurity ? ChainType::extraSecurity
                                                                                                 : ChainType::unblocker,
                                           header_));
    row->addSpacing(0);
    column->addWidget(header_);

    auto* below = new QHBoxLayout;
    below->setContentsMargins(0, 0, 0, 0);
    below->setSpacing(0);
    // The filtering level ends the chain, so its line has no head.
    below->addWidget(new ChainTimelineArrow(level != ChainTimelineLevel::filtering, this));
    auto* content = new QVBoxLayout;
    content->setSpacing(0);
    // For the main profile message_ is not created, which is why applyTextColors tests it.
    if (level != ChainTimelineLevel::mainProfile) {
        message_ = new QLabel(text.message, this);
        message_->setObjectName(QStringLiteral("chain_message"));
        message_->setWordWrap(true);
        // The bottom margin shrinks from 10 to 4 when children follow, so they sit close to the
        // message.
        message_->setContentsMargins(16, 10, 16, children.isEmpty() ? 10 : 4);
        content->addWidget(message_);
    }
    // Attaching the layouts below makes this widget the children's parent, so it deletes them
    // along with itself.
    for (auto* child : children)
        content->addWidget(child);
    below->addLayout(content, 1);
    column->addLayout(below);

    finalIpFade_.setDuration(500);
    connect(&finalIpFade_, &QVariantAnimation::valueChanged, this, [this, fade](const QVariant& value) {
        // The present opacity is remembered so that refresh can turn a running fade around from
        // where it is.
        finalIpOpacity_ = value.toDouble();
        fade->setOpacity(finalIpOpacity_);
    });
    const auto onChange = [this](const auto&...) { refresh(); };
    subscriptions_.push_back(container_.listen(ConfigOptions::chainStatus, onChange));
    // Levels without a slot depend on the chain status alone.
    if (typeIcon_)
        subscriptions_.push_back(container_.listen(modeOption(level == ChainTimelineLevel::extraSecurity
                                                                  ? ChainType::extraSecurity
                                                                  : ChainType::unblocker),
                                                   onChange));
    // Run last, once header, labels and fade exist, since refresh uses them all.
    refresh();
}

void ChainTimeline::refresh() {
    const auto status = container_.read(ConfigOptions::chainStatus);
    if (typeIcon_) {
        const auto slot = level_ == ChainTimelineLevel::extraSecurity ? ChainType::extraSecurity : ChainType::unblocker;
        typeIcon_->set(container_.read(modeOption(slot)), isEnable(slot, status));
    }
    // The level whose address the destination sees.
    const bool shown = (level_ == ChainTimelineLevel::mainProfile && status != ChainStatus::extraSecurity) ||
                       (level_ == ChainTimelineLevel::extraSecurity && status == ChainStatus::extraSecurity);
    applyTextColors();
    // Nothing to do when the mark is already settled at its target. Going from unblocker to off
    // keeps it on the main profile at opacity 1, so no fade starts; choosing extraSecurity fades
    // it out here and in on that level.
    if (shown == finalIpShown_ && finalIpFade_.state() != QAbstractAnimation::Running && finalIpOpacity_ == (shown ? 1 : 0))
        return;
    finalIpShown_ = shown;
    finalIpFade_.stop();
    // Starting from the present opacity avoids a jump when the status changes again during the 500
    // ms.
    finalIpFade_.setStartValue(finalIpOpacity_);
    finalIpFade_.setEndValue(shown ? 1.0 : 0.0);
    finalIpFade_.start();
}

void ChainTimeline::applyTextColors() {
    const auto paint = [](QLabel* label, const QColor& color) {
        // Works on a copy of the label's palette, so the other colour roles stay as they were.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    // These are fixed colours picked by theme brightness, so a switch between dark and light has
    // to come through here again.
    paint(finalIp_, QColor::fromRgba(darkPalette(palette()) ? 0xFF99AD7A : 0xFF57880D));
    if (message_)
        paint(message_, palette().color(QPalette::PlaceholderText));
}

void ChainTimeline::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyTextColors();
        // The pill reads its colours while painting and only needs a repaint.
        header_->update();
    }
    QWidget::changeEvent(event);
}

bool ChainTimeline::eventFilter(QObject* watched, QEvent* event) {
    // Runs before the header handles its own paint event. The block ends the painter before the
    // event goes on, and the base call at the end lets the header's normal painting proceed.
    if (watched == header_ && event->type() == QEvent::Paint) {
        QPainter painter(header_);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = darkPalette(palette());
        painter.setPen(Qt::NoPen);
        // In a light theme the pill is black at an alpha of 31 out of 255, about 12 %, so the
        // background shows through.
        painter.setBrush(dark ? schemeNow().surfaceContainerHighest : QColor(0, 0, 0, 31));
        // Square at the start, fully rounded at the end, 16 short of the end edge.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // A header 300 wide gives a pill from 0 to 284, or from 16 to 300 right to left.
        const QRectF pill = rtl ? QRectF(16, 0, header_->width() - 16, header_->height())
                                : QRectF(0, 0, header_->width() - 16, header_->height());
        QPainterPath path;
        const double r = pill.height() / 2;
        if (rtl) {
            path.moveTo(pill.right(), pill.top());
            path.lineTo(pill.left() + r, pill.top());
            // Angles count anticlockwise from three o'clock: from the top (90), a sweep of +180
            // runs down the left side, and the −180 of the other branch down the right side. At
            // the header's height of 32 the radius is 16.
            path.arcTo(QRectF(pill.left(), pill.top(), 2 * r, 2 * r), 90, 180);
            path.lineTo(pill.right(), pill.bottom());
        } else {
            path.moveTo(pill.left(), pill.top());
            path.lineTo(pill.right() - r, pill.top());
            path.arcTo(QRectF(pill.right() - 2 * r, pill.top(), 2 * r, 2 * r), 90, -180);
            path.lineTo(pill.left(), pill.bottom());
        }
        path.closeSubpath();
        painter.drawPath(path);
    }
    return QWidget::eventFilter(watched, event);
}
