#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace platform {
class ProviderContainer;
}
class QWidget;
class Transition;

// Opens and closes a box by its height on a Transition: the box shows the part of its full height that the opening
// has reached and leaves the layout when closed. With "reduce animations" on it opens and closes at once.
class HeightReveal final : public QObject {
public:
    HeightReveal(platform::ProviderContainer& container, QWidget* box, std::chrono::milliseconds duration, bool open);

    void setOpen(bool open);
    bool isOpen() const { return open_; }
    // 0 closed, 1 open.
    double opening() const;
    // The height the box has when open; by default its height for its width, or its size hint.
    void setFullHeight(std::function<int()> full) { full_ = std::move(full); }
    // Runs after every step, so a window can follow its content's height.
    void setOnChange(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void apply(double opened);

    QWidget* box_;
    Transition* transition_;
    std::function<int()> full_;
    std::function<void()> changed_;
    bool open_;
};

// Fades a widget in while it rises by a few pixels into its place, on a Transition; the effect is dropped when it
// ends. With "reduce animations" on the widget is there at once.
class FadeSlideIn final : public QObject {
public:
    FadeSlideIn(platform::ProviderContainer& container, QWidget* target, std::chrono::milliseconds duration, int rise);

    void play();
    // 0 before, 1 in place.
    double progress() const;

private:
    void apply(double progress);

    QWidget* target_;
    Transition* transition_;
    int rise_;
};
