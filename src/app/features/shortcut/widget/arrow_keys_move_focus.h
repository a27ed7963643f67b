#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>

// The arrow keys (without modifiers) move the focus to the nearest focusable control in their direction among the
// child's controls; a text field with the focus keeps the arrows for its caret.
class ArrowKeysMoveFocus final : public QWidget {
public:
    enum class Direction { up, down, left, right };

    explicit ArrowKeysMoveFocus(QWidget* child, QWidget* parent = nullptr);

    // Which of the candidates (rectangles in one coordinate system) lies nearest to from in the direction: only
    // those whose centre lies beyond from's centre that way count; the distance across the direction weighs twice.
    static std::optional<qsizetype> nearest(QRectF from, const QList<QRectF>& candidates, Direction direction);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool moveFocus(Direction direction);
};
