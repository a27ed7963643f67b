/*
 * Turns plain arrow presses that the focused control did not handle itself into focus moves.
 * keyPressEvent picks the direction, moveFocus gathers the reachable controls as rectangles in
 * this widget's coordinates, and nearest scores them. A press that finds no target goes on to
 * QWidget's handling, so a parent can still react to it.
 */
#include "features/shortcut/widget/arrow_keys_move_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <limits>

namespace {

// Spin boxes count too, because they use up and down to step their value.
bool isTextField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

} // namespace

ArrowKeysMoveFocus::ArrowKeysMoveFocus(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

std::optional<qsizetype> ArrowKeysMoveFocus::nearest(QRectF from, const QList<QRectF>& candidates,
                                                     Direction direction) {
    const QPointF origin = from.center();
    std::optional<qsizetype> best;
    double bestScore = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QPointF delta = candidates[i].center() - origin;
        double along = 0;
        double across = 0;
        switch (direction) {
        case Direction::up:
            along = -delta.y();
            across = delta.x();
            break;
        case Direction::down:
            along = delta.y();
            across = delta.x();
            break;
        case Direction::left:
            along = -delta.x();
            across = delta.y();
            break;
        case Direction::right:
            along = delta.x();
            across = delta.y();
            break;
        }
        // Drops candidates behind the origin or level with it, so a control centred on the same
        // row is no target for up or down.
        if (along <= 0)
            continue;
        // Moving down, a control 60 below and straight ahead scores 60 and beats one 30 below but
        // 20 aside, which scores 30 + 2 * 20 = 70.
        const double score = along + 2 * std::abs(across);
        // The strict comparison lets the earlier candidate win a tie; with no candidate left, best
        // stays empty.
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

bool ArrowKeysMoveFocus::moveFocus(Direction direction) {
    QWidget* focused = QApplication::focusWidget();
    // focusWidget() is application-wide, so the focus may sit outside this widget, where mapping
    // to its coordinates would make no sense.
    if (!focused || !isAncestorOf(focused) || isTextField(focused))
        return false;
    // The two lists grow in step, so the index found among rects also picks the widget.
    QList<QWidget*> widgets;
    QList<QRectF> rects;
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (widget == focused || !widget->isVisibleTo(this) || !widget->isEnabled() ||
            !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        widgets << widget;
        rects << QRectF(widget->mapTo(this, QPoint()), QSizeF(widget->size()));
    }
    const auto index = nearest(QRectF(focused->mapTo(this, QPoint()), QSizeF(focused->size())), rects, direction);
    if (!index)
        return false;
    widgets[*index]->setFocus(Qt::OtherFocusReason);
    return true;
}

void ArrowKeysMoveFocus::keyPressEvent(QKeyEvent* event) {
    // Arrows on the numeric pad carry KeypadModifier, which must not count as a held modifier.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        std::optional<Direction> direction;
        switch (event->key()) {
        case Qt::Key_Up:
            direction = Direction::up;
            break;
        case Qt::Key_Down:
            direction = Direction::down;
            break;
        case Qt::Key_Left:
            direction = Direction::left;
            break;
        case Qt::Key_Right:
            direction = Direction::right;
            break;
        default:
            break;
        }
        if (direction && moveFocus(*direction)) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
