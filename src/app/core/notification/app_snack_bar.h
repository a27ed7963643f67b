#pragma once

#include "core/notification/notification_type.h"

#include <QFrame>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace platform {
class Clock;
class TimerHandle;
} // namespace platform

// A text of at most maxLines lines at the width it is given; longer text ends in an ellipsis on the last line.
class ElidedTextLabel final : public QWidget {
public:
    ElidedTextLabel(QString text, int maxLines, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The lines shown at the current width (the last one with its ellipsis when cut).
    QStringList shownLines() const { return linesFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesFor(int width) const;
    QStringList layoutLines(int width) const;

    QString text_;
    int maxLines_;
    // The lines of the last width asked for: layout, size and paint ask for the same width in turn.
    mutable int cachedWidth_ = -1;
    mutable QStringList cachedLines_;
    // The size hint, measured once per font: it lays the text out at its own width, which would push the width the
    // layout asks for out of the cache above.
    mutable QSize cachedHint_;
};

// One toast: the kind's icon in its colour, the message (medium weight, at most six lines) and either the action
// button or a close button that shows only while the pointer is over the toast. It times itself out: while the
// pointer is away a timer of the display time runs, and each change of hover starts it afresh.
//
// The host keeps its toast widget and shows the next toast in it (setContent): building, polishing and measuring a
// new one each time was most of what showing a toast cost.
class AppSnackBar final : public QFrame {
    Q_OBJECT

public:
    AppSnackBar(const QString& message, std::optional<ToastAction> action, NotificationType type,
                platform::Clock& clock, QWidget* parent = nullptr);
    ~AppSnackBar() override;

    // Becomes a new toast: its message, action and kind, the colours of the window now, not hovered, its display
    // time starting afresh.
    void setContent(const QString& message, std::optional<ToastAction> action, NotificationType type);

    NotificationType type() const { return type_; }
    std::chrono::milliseconds displayTime() const { return displayTime_; }
    bool isHovered() const { return hovered_; }
    bool hasAction() const { return action_ != nullptr; }
    ElidedTextLabel* messageLabel() const { return message_; }
    QToolButton* closeButton() const { return close_; }
    QPushButton* actionButton() const { return action_; }

    // Pointer entered (true) or left (false); tests call it directly.
    void setHovered(bool hovered);
    // It has left: its timer asks nothing any more.
    void stopTimer();

Q_SIGNALS:
    // The toast asks to be hidden: by its timer, its close button or its action.
    void hideRequested();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void takeWindowColours(const QPalette& window);
    void showButtonFor(std::optional<ToastAction> action);
    void restartTimer();

    NotificationType type_;
    std::chrono::milliseconds displayTime_;
    platform::Clock& clock_;
    std::unique_ptr<platform::TimerHandle> timer_;
    bool hovered_ = false;
    QHBoxLayout* row_ = nullptr;
    QWidget* icon_ = nullptr;
    ElidedTextLabel* message_ = nullptr;
    QToolButton* close_ = nullptr;
    QPushButton* action_ = nullptr;
    std::function<void()> onAction_;
};
