/*
 * Provides three shared pieces of interface: a line of text that scrolls when it is too wide, a
 * centred error message, and a menu placed next to its anchor. The scrolling text repaints on a
 * timer but takes its position from a clock, and follow() decides whether the timer runs.
 * AdaptiveMenu fills a TrailingIconMenu from its items and asks MenuPlacement where to open it.
 * MenuPlacement also works alone, as an event filter that moves a menu whenever it is shown.
 */
#include "features/common/widget/shared_views.h"

#include "features/common/shared_view_rules.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// One switch for all scrolling texts. It is read in follow(), so a change reaches a widget at its
// next new text, show or resize.
bool animatedMarquee = true;
} // namespace

CustomTextScroll::CustomTextScroll(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // About 30 repaints a second. The timer carries no position, so late or dropped ticks make the
    // motion coarser but not slower.
    frame_.setInterval(33);
    connect(&frame_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void CustomTextScroll::setAnimated(bool animated) {
    animatedMarquee = animated;
}

bool CustomTextScroll::animated() {
    return animatedMarquee;
}

void CustomTextScroll::setText(const QString& text) {
    // Setting the same text again must not send a running scroll back to its start.
    if (text_ == text)
        return;
    text_ = text;
    clock_.restart();
    updateGeometry();
    follow();
    update();
}

// How far the text sticks out: 250 wide in a widget of 200 gives 50, and a text that fits gives 0,
// which keeps the timer off.
double CustomTextScroll::overflow() const {
    return std::max(0.0, QFontMetricsF(font()).horizontalAdvance(text_) - width());
}

QSize CustomTextScroll::sizeHint() const {
    // Rounded up: a box of the rounded-down width would be a fraction short and scroll by it.
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))), fontMetrics().height()};
}

QSize CustomTextScroll::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void CustomTextScroll::follow() {
    // The frame timer runs only while there is something to move and someone to see it.
    if (animatedMarquee && isVisible() && overflow() > 0) {
        if (!clock_.isValid())
            clock_.start();
        // Starting an active QTimer would restart its interval, so frequent resizes could keep
        // putting off the next frame.
        if (!frame_.isActive())
            frame_.start();
    } else {
        frame_.stop();
    }
}

void CustomTextScroll::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
}

void CustomTextScroll::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the repaints stop; the clock runs on, so a text shown again appears where it would have
    // been by then.
    frame_.stop();
}

void CustomTextScroll::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    follow();
}

void CustomTextScroll::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setLayoutDirection(Qt::LeftToRight);
    const double shift = clock_.isValid() ? marqueeOffset(clock_.elapsed(), overflow()) : 0.0;
    painter.setPen(palette().color(foregroundRole()));
    // This overload takes the baseline, so the ascent as y puts the top of the text at the
    // widget's top edge. A growing shift moves it left.
    painter.drawText(QPointF(-shift, fontMetrics().ascent()), text_);
}

ErrorBodyPlaceholder::ErrorBodyPlaceholder(const QString& message, Glyph glyph, QWidget* parent)
    : QWidget(parent)
    , glyph_(glyph)
    , icon_(new QLabel(this))
    , message_(new QLabel(message, this))
    , detail_(new QLabel(this)) {
    setObjectName(QStringLiteral("errorPlaceholder"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch();
    icon_->setAlignment(Qt::AlignCenter);
    column->addWidget(icon_);
    column->addSpacing(16);
    message_->setObjectName(QStringLiteral("message"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    // An error is often what the user passes on: it can be selected.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message_);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setWordWrap(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail_->setForegroundRole(QPalette::PlaceholderText);
    detail_->hide();
    column->addWidget(detail_);
    column->addStretch();
    paintIcon();
}

void ErrorBodyPlaceholder::setMessage(const QString& message, const QString& detail) {
    message_->setText(message);
    detail_->setText(detail);
    // An empty detail hides its label, which then takes no room in the column.
    detail_->setVisible(!detail.isEmpty());
}

QString ErrorBodyPlaceholder::message() const {
    return message_->text();
}

// A pixmap has its colour and resolution baked in, so it has to be made again when the palette
// changes; changeEvent does that.
void ErrorBodyPlaceholder::paintIcon() {
    icon_->setPixmap(AppIcons::icon(glyph_, IconRole::error).pixmap(QSize(48, 48), devicePixelRatioF()));
}

void ErrorBodyPlaceholder::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The error colour is the theme's.
    if (event->type() == QEvent::PaletteChange)
        paintIcon();
}

namespace {

// A menu that paints its entries' trailing glyphs at their far end.
class TrailingIconMenu final : public QMenu {
public:
    using QMenu::QMenu;

    QSize sizeHint() const override {
        QSize size = QMenu::sizeHint();
        const bool any = std::ranges::any_of(actions(), [](const QAction* a) { return a->property(trailingKey).isValid(); });
        // The room of 32 covers the 18 pixel glyph and its 8 pixel margin, leaving 6 towards the
        // text. It is added once for the whole menu if at least one entry has a glyph.
        return any ? size + QSize(trailingRoom, 0) : size;
    }

    static constexpr const char* trailingKey = "trailingGlyph";
    static constexpr int trailingRoom = 32;

protected:
    void paintEvent(QPaintEvent* event) override {
        QMenu::paintEvent(event);
        QPainter painter(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (QAction* action : actions()) {
            const QVariant glyph = action->property(trailingKey);
            // Tests whether the property was set, not its value, so a glyph whose number is 0 is
            // painted too.
            if (!glyph.isValid())
                continue;
            const QRect row = actionGeometry(action);
            const QRect box(rtl ? row.left() + 8 : row.right() - 8 - 18, row.top() + (row.height() - 18) / 2, 18, 18);
            const QColor colour = palette().color(action == activeAction() ? QPalette::HighlightedText : QPalette::Text);
            AppIcons::icon(Glyph(glyph.toInt()), colour).paint(&painter, box);
        }
    }
};

// Moves a menu, as it is about to show, to where adaptiveMenuPosition puts it for its anchor.
class MenuPlacement final : public QObject {
public:
    // Being the menu's child, the filter is deleted with it. The anchor is held weakly, as it may
    // go first; the menu then opens where it was told to.
    MenuPlacement(QMenu* menu, QWidget* anchor) : QObject(menu), anchor_(anchor) { menu->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The show event comes before the window is mapped: the move shows no jump.
        if (event->type() == QEvent::Show && anchor_)
            place(static_cast<QMenu*>(watched), QRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size()), anchor_);
        // The event is never consumed: the menu must still handle its own show.
        return false;
    }

    static QPoint position(const QMenu* menu, const QRect& anchorRect, const QWidget* anchor) {
        const QWidget* window = anchor->window();
        const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
        const QScreen* screen = anchor->screen();
        const QRect area = screen ? screen->availableGeometry() : windowRect;
        // Uses the size hint, since a menu that has not been shown yet may not have its final
        // size.
        return adaptiveMenuPosition(anchorRect, menu->sizeHint(), windowRect, area,
                                    anchor->layoutDirection() == Qt::RightToLeft);
    }
    static void place(QMenu* menu, const QRect& anchorRect, const QWidget* anchor) {
        menu->move(position(menu, anchorRect, anchor));
    }

private:
    QPointer<QWidget> anchor_;
};

} // namespace

AdaptiveMenu::AdaptiveMenu(std::vector<AdaptiveMenuItem> items, QWidget* anchor)
    : QObject(anchor)
    , anchor_(anchor)
    , menu_(new TrailingIconMenu(anchor)) {
    setItems(std::move(items));
}

void AdaptiveMenu::setItems(std::vector<AdaptiveMenuItem> items) {
    // Clearing deletes the actions the menu owns, and their connections with them, so old
    // callbacks can't fire after a refill.
    menu_->clear();
    for (auto& item : items) {
        QAction* action = menu_->addAction(item.icon, item.title);
        action->setObjectName(item.name);
        if (item.trailingIcon)
            action->setProperty(TrailingIconMenu::trailingKey, int(*item.trailingIcon));
        // An item without a callback shows as disabled. This has to come before the connect below,
        // which moves onTap out of the item.
        action->setEnabled(static_cast<bool>(item.onTap));
        if (item.onTap)
            connect(action, &QAction::triggered, this, [tap = std::move(item.onTap)] { tap(); });
        if (item.dividerAfter)
            menu_->addSeparator();
    }
}

void AdaptiveMenu::toggle() {
    if (menu_->isVisible()) {
        menu_->close();
        return;
    }
    openAt(QRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size()));
}

// The rectangle may differ from the anchor's own, such as a point that was clicked; the anchor
// still supplies the window, screen and layout direction.
void AdaptiveMenu::openAt(const QRect& globalAnchor) {
    menu_->popup(MenuPlacement::position(menu_, globalAnchor, anchor_));
}

void AdaptiveMenu::keepInside(QMenu* menu, QWidget* anchor) {
    // Not leaked: the constructor makes the menu its parent. The menu is placed anew each time it
    // shows.
    new MenuPlacement(menu, anchor);
}
