/*
 * Turns focus changes and activate keys into calls of the two functions given at construction;
 * both are called without a check, so neither may be empty.
 */
#include "core/widget/link_focus_stop.h"

#include <QKeyEvent>

LinkFocusStop::LinkFocusStop(std::function<void()> changed, std::function<void()> activate, QWidget* parent)
    : QWidget(parent)
    , changed_(std::move(changed))
    , activate_(std::move(activate)) {
    // Tab can bring the focus here but a click cannot, and the zero size leaves nothing to see.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(0, 0);
}

bool LinkFocusStop::isActivateKey(int key) {
    return key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

void LinkFocusStop::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    changed_();
}

void LinkFocusStop::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    changed_();
}

void LinkFocusStop::keyPressEvent(QKeyEvent* event) {
    if (isActivateKey(event->key())) {
        activate_();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
