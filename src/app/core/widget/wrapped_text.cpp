/*
 * A read-only text edit that tells its layout how tall its text is at a given width, and asks for
 * a new layout when its width changes.
 */
#include "core/widget/wrapped_text.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QScopedPointer>

#include <cmath>

WrappedText::WrappedText(const QString& text, QWidget* parent)
    : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setPlainText(text);
    setFrameShape(QFrame::NoFrame);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // With both bars off, the text gets the whole width less frame and margins, which
    // heightForWidth relies on.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappedText::heightForWidth(int width) const {
    // Laid out on a copy so that asking never disturbs what is shown.
    QScopedPointer<QTextDocument> copy(document()->clone());
    const int frame = 2 * frameWidth();
    const QMargins margins = viewportMargins();
    // A negative text width would turn wrapping off, so very narrow widths are raised to 1.
    copy->setTextWidth(std::max(1, width - frame - margins.left() - margins.right()));
    // Rounded up so the last line is not cut: 37.2 becomes 38.
    return int(std::ceil(copy->size().height())) + frame + margins.top() + margins.bottom();
}

QSize WrappedText::sizeHint() const {
    // The floor of 120 keeps a widget that has no real width yet from asking for a tall, thin
    // column.
    const int width = std::max(this->width(), 120);
    return {width, heightForWidth(width)};
}

QSize WrappedText::minimumSizeHint() const {
    // Its height comes from heightForWidth; a parent may also show less of it (a box that opens).
    return {0, 0};
}

void WrappedText::resizeEvent(QResizeEvent* event) {
    // Only a new width changes the wrapping. Reporting height changes as well would ask for
    // another layout after each height the layout gives.
    QTextEdit::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}
