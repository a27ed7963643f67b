/*
 * Draws a toast with an icon, a message of limited height and one button, and times how long it
 * stays. The toast does not hide itself: its timer, its close button and its action button emit
 * hideRequested and leave the rest to the receiver. setContent gives an existing toast new
 * content, reusing the child widgets where it can. The message label caches its line layout, so
 * whatever changes its text or font must clear those caches.
 */
#include "core/notification/app_snack_bar.h"

#include "async/clock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSizePolicy>
#include <QTextLayout>
#include <QToolButton>

namespace {

constexpr int iconSize = 24;
constexpr int cornerRadius = 8;

// The kind's icon: a disc in the kind's colour with its glyph cut out in the toast's background.
class ToastIcon final : public QWidget {
public:
    ToastIcon(NotificationType type, QWidget* parent)
        : QWidget(parent)
        , type_(type) {
        setFixedSize(iconSize, iconSize);
    }

    void setType(NotificationType type) {
        if (type_ == type)
            return;
        type_ = type;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 24 pixel widget leaves a 20 pixel disc with radius 10, centred at (12, 12). The
        // glyphs below are placed by fractions of that radius.
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toast_layout::colorOf(type_));
        painter.drawEllipse(disc);
        // WindowText is inherited from the toast's palette, where takeWindowColours has put the
        // window's background colour.
        QPen glyph(palette().color(QPalette::WindowText), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(glyph);
        const QPointF c = disc.center();
        const qreal r = disc.width() / 2;
        switch (type_) {
        case NotificationType::info:
            // The stem runs from y 11.5 to 17 and the dot sits above it at 7.5; the error glyph is
            // the same figure upside down.
            painter.drawLine(QPointF(c.x(), c.y() - r * 0.05), QPointF(c.x(), c.y() + r * 0.5));
            painter.drawPoint(QPointF(c.x(), c.y() - r * 0.45));
            break;
        case NotificationType::error:
            painter.drawLine(QPointF(c.x(), c.y() - r * 0.5), QPointF(c.x(), c.y() + r * 0.05));
            painter.drawPoint(QPointF(c.x(), c.y() + r * 0.45));
            break;
        case NotificationType::success:
            painter.drawPolyline(QPolygonF{QPointF(c.x() - r * 0.45, c.y()), QPointF(c.x() - r * 0.1, c.y() + r * 0.35),
                                           QPointF(c.x() + r * 0.5, c.y() - r * 0.35)});
            break;
        }
    }

private:
    NotificationType type_;
};

// The close button. Its size hint depends only on its font and style, and measuring its glyph (from a fallback
// font) was a good part of showing a toast: it is measured once for all toasts.
class ToastCloseButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

    QSize sizeHint() const override {
        struct Measured {
            QFont font;
            const QStyle* style = nullptr;
            QSize size;
        };
        // Never freed: a font must not outlive the application, and this lives as long as the process.
        static auto* const measured = new Measured;
        // The size starts out invalid, so the first call measures. A button with another font or
        // style measures again and replaces the shared entry.
        if (!measured->size.isValid() || measured->style != style() || measured->font != font())
            *measured = {font(), style(), QToolButton::sizeHint()};
        return measured->size;
    }
};

} // namespace

ElidedTextLabel::ElidedTextLabel(QString text, int maxLines, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , maxLines_(maxLines) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes the layout ask heightForWidth(), so that a narrower toast can give the text more
    // lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setObjectName(QStringLiteral("toastMessage"));
}

QStringList ElidedTextLabel::linesFor(int width) const {
    // One width is remembered, which suits the usual sequence: the layout asks for the height at a
    // width, then painting needs the lines for that same width.
    if (width == cachedWidth_)
        return cachedLines_;
    cachedLines_ = layoutLines(width);
    cachedWidth_ = width;
    return cachedLines_;
}

QStringList ElidedTextLabel::layoutLines(int width) const {
    QStringList lines;
    if (width <= 0)
        return lines;
    const QFontMetrics metrics(font());
    // Paragraphs (line breaks in the text) are laid out one by one.
    const QStringList paragraphs = text_.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        QTextLayout layout(paragraphs[p], font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The line holds no text until it has a width, so textLength() may be read only after
            // this.
            line.setLineWidth(width);
            const QString piece = paragraphs[p].mid(line.textStart(), line.textLength());
            // This is the last line allowed, so it must also show whether text is left over, in
            // this paragraph or in a later one.
            if (lines.size() == maxLines_ - 1) {
                const bool more = line.textStart() + line.textLength() < paragraphs[p].size() ||
                                  p + 1 < paragraphs.size();
                const QString rest = paragraphs[p].mid(line.textStart());
                // The whole rest of the paragraph is elided, not just the wrapped piece, so the
                // line is filled up to its width. The added ellipsis matters when the rest fits
                // but another paragraph follows: "a", "b" and "c" on separate lines with two lines
                // allowed give "a" and "b…".
                lines.append(more ? metrics.elidedText(rest + QStringLiteral("\u2026"), Qt::ElideRight, width)
                                  : piece.trimmed());
                layout.endLayout();
                return lines;
            }
            lines.append(piece.trimmed());
        }
        layout.endLayout();
    }
    return lines;
}

void ElidedTextLabel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    // No real width is -1, so the next linesFor() lays the text out again.
    cachedWidth_ = -1;
    cachedHint_ = QSize();
    updateGeometry();
    update();
}

int ElidedTextLabel::heightForWidth(int width) const {
    // Counting at least one line keeps the height above zero when the width is zero or less and no
    // lines are laid out.
    const qsizetype count = std::max<qsizetype>(1, linesFor(width).size());
    return static_cast<int>(count) * QFontMetrics(font()).lineSpacing();
}

QSize ElidedTextLabel::sizeHint() const {
    if (!cachedHint_.isValid()) {
        // Short text gets its natural width. A text 900 pixels wide is capped at 480 and wraps,
        // and the height follows from the wrapped lines.
        const int width = std::min(QFontMetrics(font()).horizontalAdvance(text_), 480);
        // Calls layoutLines() directly so that the lines cached for the label's actual width are
        // not replaced by those for the hint.
        const qsizetype count = std::max<qsizetype>(1, layoutLines(width).size());
        cachedHint_ = {width, static_cast<int>(count) * QFontMetrics(font()).lineSpacing()};
    }
    return cachedHint_;
}

// A zero width lets the layout squeeze the label, which then wraps and elides instead of forcing
// the toast wider.
QSize ElidedTextLabel::minimumSizeHint() const { return {0, QFontMetrics(font()).lineSpacing()}; }

void ElidedTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int spacing = QFontMetrics(font()).lineSpacing();
    int y = 0;
    for (const QString& line : linesFor(width())) {
        painter.drawText(QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += spacing;
    }
}

void ElidedTextLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // Both caches were measured with the old font. They are cleared before the base class
        // handles the event, as that asks for a new layout and repaint.
        cachedWidth_ = -1;
        cachedHint_ = QSize();
    }
    QWidget::changeEvent(event);
}

AppSnackBar::AppSnackBar(const QString& message, std::optional<ToastAction> action, NotificationType type,
                         platform::Clock& clock, QWidget* parent)
    : QFrame(parent)
    , type_(type)
    , displayTime_(toast_layout::displayTime(action.has_value()))
    , clock_(clock) {
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_Hover);
    // The palette is still the inherited one here, so it holds the window's own colours.
    takeWindowColours(palette());

    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 8, 8, 8);
    row_->setSpacing(12);
    icon_ = new ToastIcon(type, this);
    row_->addWidget(icon_, 0, Qt::AlignVCenter);
    message_ = new ElidedTextLabel(message, toast_layout::maxLines, this);
    QFont medium = message_->font();
    medium.setWeight(QFont::Medium);
    message_->setFont(medium);
    row_->addWidget(message_, 1, Qt::AlignVCenter);
    showButtonFor(std::move(action));
    // Comes last because the timer depends on displayTime_ and hovered_, and hideRequested should
    // concern a finished toast.
    restartTimer();
}

void AppSnackBar::setContent(const QString& message, std::optional<ToastAction> action, NotificationType type) {
    type_ = type;
    displayTime_ = toast_layout::displayTime(action.has_value());
    // Set directly and not through setHovered(), which would restart the timer before the new
    // content is in place.
    hovered_ = false;
    // The toast's own palette is already inverted, and inverting it once more would bring back the
    // window's colours. The parent's palette is the source instead, or the application's when
    // there is no parent.
    takeWindowColours(parentWidget() ? parentWidget()->palette() : QApplication::palette(this));
    static_cast<ToastIcon*>(icon_)->setType(type);
    message_->setText(message);
    showButtonFor(std::move(action));
    restartTimer();
}

// The inverse of the window's colours, as a floating toast is drawn.
void AppSnackBar::takeWindowColours(const QPalette& window) {
    const QColor surface = window.color(QPalette::Window);
    const QColor onSurface = window.color(QPalette::WindowText);
    QPalette colours = palette();
    // Skips setPalette(), which would be passed on to the children, when the colours are in place
    // already, as with successive toasts under one theme. A white window with black text gives a
    // black toast with white text.
    if (colours.isBrushSet(QPalette::Active, QPalette::Window) && colours.color(QPalette::Window) == onSurface &&
        colours.color(QPalette::WindowText) == surface && colours.color(QPalette::ButtonText) == surface)
        return;
    colours.setColor(QPalette::Window, onSurface);
    colours.setColor(QPalette::WindowText, surface);
    colours.setColor(QPalette::ButtonText, surface);
    setPalette(colours);
}

// The action's button, or else the close button, after the message; a button of the last toast that is not wanted
// goes (later: it may be the one whose click got here).
void AppSnackBar::showButtonFor(std::optional<ToastAction> action) {
    // Deletion waits for the event loop, so the button must leave the row and be hidden now, or it
    // would still take up space beside its successor.
    const auto drop = [this](QWidget* button) {
        row_->removeWidget(button);
        button->hide();
        button->deleteLater();
    };
    if (action) {
        // The click handler is connected once and reads onAction_ when clicked, so a button that
        // is kept needs only the new callback and label.
        onAction_ = std::move(action->onPressed);
        // The member is cleared before the button is dropped. When this method returns, exactly
        // one of close_ and action_ is set, and other methods test them for null.
        if (close_)
            drop(std::exchange(close_, nullptr));
        if (action_) {
            action_->setText(action->label);
            return;
        }
        action_ = new QPushButton(action->label, this);
        action_->setObjectName(QStringLiteral("toastAction"));
        action_->setFlat(true);
        connect(action_, &QPushButton::clicked, this, [this] {
            // Hiding may already give this widget to the next toast.
            const auto callback = onAction_;
            Q_EMIT hideRequested();
            if (callback)
                callback();
        });
        row_->addWidget(action_, 0, Qt::AlignVCenter);
        return;
    }
    // Lets go of the last callback and whatever it captured.
    onAction_ = nullptr;
    if (action_)
        drop(std::exchange(action_, nullptr));
    if (close_) {
        // A kept close button may still be visible from hovering over the last toast.
        close_->setVisible(false);
        return;
    }
    close_ = new ToastCloseButton(this);
    close_->setObjectName(QStringLiteral("toastClose"));
    close_->setAutoRaise(true);
    close_->setText(QStringLiteral("\u2715"));
    // Uses the text from Qt's own translation context; without a matching translation the tooltip
    // reads "Close".
    close_->setToolTip(QCoreApplication::translate("QPlatformTheme", "Close"));
    // Hidden until hovered, its space kept so the text does not move.
    QSizePolicy keep = close_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    close_->setSizePolicy(keep);
    close_->setVisible(false);
    connect(close_, &QToolButton::clicked, this, &AppSnackBar::hideRequested);
    row_->addWidget(close_, 0, Qt::AlignVCenter);
}

AppSnackBar::~AppSnackBar() = default;

void AppSnackBar::stopTimer() { timer_.reset(); }

void AppSnackBar::setHovered(bool hovered) {
    // Repeated events with the same value must not restart the timer.
    if (hovered_ == hovered)
        return;
    hovered_ = hovered;
    // close_ is null while the toast has an action button.
    if (close_)
        close_->setVisible(hovered);
    restartTimer();
}

void AppSnackBar::restartTimer() {
    // No timer is held while the pointer is over the toast. Leaving starts the full time again,
    // not the remainder: a toast of 4 seconds hovered at second 3 gets 4 more.
    timer_.reset();
    if (hovered_)
        return;
    timer_ = clock_.schedule(displayTime_, [this] { Q_EMIT hideRequested(); });
}

void AppSnackBar::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QFrame::enterEvent(event);
}

void AppSnackBar::leaveEvent(QEvent* event) {
    setHovered(false);
    QFrame::leaveEvent(event);
}

void AppSnackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The palette's Window colour is the inverted one, and the icon, label and buttons are drawn
    // over this rounded background.
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}
