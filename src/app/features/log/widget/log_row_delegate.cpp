/*
 * Paints and measures the rows of the log list. Both methods pass the option's width and font
 * height to logRowGeometry(), so the height reserved for a row and the positions painted in it
 * come from the same calculation. The texts and the level are read through model roles at paint
 * time, and the delegate keeps no state between rows.
 */
#include "features/log/widget/log_row_delegate.h"

#include "core/logger/log_level.h"
#include "features/log/model/log_list_model.h"

#include <QApplication>
#include <QPainter>

namespace {

// Only the start of a very long message is laid out: the row shows one elided line anyway.
constexpr qsizetype kShownMessageChars = 400;

// Cuts before it replaces, so the cost is bounded whatever the message length. Later lines are
// kept and joined: "a\nb" becomes "a ⏎ b". Each newline turns into three characters, so the result
// can be longer than the cut.
QString logFirstLineOf(const QString& message) {
    QString line = message.left(kShownMessageChars);
    line.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
    return line;
}

} // namespace

// The index is ignored: width and font alone decide the height, which the list's uniform item
// sizes depend on. A height that varied with the message would break that.
QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), logRowGeometry(option.rect.width(), option.fontMetrics.height()).height};
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect rect = option.rect;
    const QFontMetrics& metrics = option.fontMetrics;
    const LogRowGeometry geometry = logRowGeometry(rect.width(), metrics.height());
    const QPalette& palette = option.palette;
    const bool rtl = option.direction == Qt::RightToLeft;
    painter->save();
    // Selection wins over hover and focus: a selected row under the mouse gets 0.10, not 0.08 or a
    // sum of both.
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        QColor layer = palette.color(QPalette::Text);
        layer.setAlphaF(option.state & QStyle::State_Selected ? 0.10 : 0.08);
        painter->fillRect(rect, layer);
    }
    const QRect content = rect.adjusted(16, 0, -16, 0);
    const int levelValue = index.data(LogListModel::LevelValueRole).toInt();
    const QString levelName = LoggingLevel{QString(), levelValue}.shortName();
    QFont bold = option.font;
    bold.setWeight(QFont::DemiBold);
    // The level is drawn in the semi-bold font, so it has to be measured with it too; the regular
    // metrics could give a width that is too small.
    const QFontMetrics boldMetrics(bold);
    const QRect firstLine(content.left(), rect.top() + geometry.firstLineTop, content.width(), metrics.height());
    const QString time = index.data(LogListModel::TimeRole).toString();
    const int levelWidth = boldMetrics.horizontalAdvance(levelName);
    const int timeWidth = metrics.horizontalAdvance(time);
    // Turns an offset from the reading start into a rectangle, so the layout below is written once
    // for both directions. QRect::right() is the last pixel inside, hence the + 1: with left 16
    // and width 368, right is 383, and offset 0 with width 40 gives 344 to 383 in right-to-left.
    const auto leading = [&](int offset, int width) {
        return rtl ? QRect(firstLine.right() - offset - width + 1, firstLine.top(), width, firstLine.height())
                   : QRect(firstLine.left() + offset, firstLine.top(), width, firstLine.height());
    };
    painter->setFont(bold);
    painter->setPen(logLevelColor(levelValue).value_or(palette.color(QPalette::Text)));
    painter->drawText(leading(0, levelWidth), Qt::AlignVCenter | Qt::AlignLeading, levelName);
    painter->setFont(option.font);
    QColor muted = palette.color(QPalette::Text);
    muted.setAlphaF(0.7);
    painter->setPen(muted);
    const int loggerStart = levelWidth + 8;
    // The logger gets what the level and the time leave, with a gap of 8 on either side: 368 wide
    // with a level of 40 and a time of 60 leaves 368 - 48 - 60 - 8 = 252. In a very narrow row the
    // result stops at 0 rather than going negative.
    const int loggerWidth = std::max(0, firstLine.width() - loggerStart - timeWidth - 8);
    painter->drawText(leading(loggerStart, loggerWidth), Qt::AlignVCenter | Qt::AlignLeading,
                      metrics.elidedText(index.data(LogListModel::LoggerRole).toString(), Qt::ElideRight, loggerWidth));
    painter->drawText(leading(firstLine.width() - timeWidth, timeWidth), Qt::AlignVCenter | Qt::AlignLeading, time);
    painter->setPen(palette.color(QPalette::Text));
    const QRect secondLine(content.left(), rect.top() + geometry.secondLineTop, content.width(), metrics.height());
    painter->drawText(secondLine, Qt::AlignVCenter | Qt::AlignLeading,
                      metrics.elidedText(logFirstLineOf(index.data(Qt::DisplayRole).toString()), Qt::ElideRight,
                                         secondLine.width()));
    QColor divider = palette.color(QPalette::Text);
    divider.setAlphaF(0.12);
    painter->setPen(divider);
    const int y = rect.top() + geometry.dividerY;
    painter->drawLine(rect.left() + geometry.dividerLeft, y, rect.left() + geometry.dividerRight, y);
    // The view goes on to use the same painter for other rows, so the pen and font set here must
    // not leak out.
    painter->restore();
}
