#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

#include <any>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

// What a dialog or sheet shows, as a value: the view's arguments (one struct per view, e.g.
// ConfirmationDialogArgs). The widget side builds the view registered for the arguments' type.
struct DialogView {
    std::any args;
    // Whether a dismissal (Escape, the window's close button) closes it with no value. Off: only the view's own
    // buttons close it.
    bool barrierDismissible = true;

    template <typename Args>
    static DialogView of(Args args, bool barrierDismissible = true) {
        return DialogView{std::any(std::move(args)), barrierDismissible};
    }
};

// One shown dialog or sheet: the awaitable of its closing, and its removal. Closing happens once; the value is
// none when it was dismissed, removed, or its window went away.
class DialogRoute {
public:
    DialogRoute() = default;
    DialogRoute(const DialogRoute&) = delete;
    DialogRoute& operator=(const DialogRoute&) = delete;

    bool isOpen() const { return !closed_; }
    // The value it closed with (none when dismissed); meaningful once closed.
    const std::optional<std::any>& value() const { return value_; }

    // Resumes when the route has closed (at once when it already has). Any number of waiters.
    auto closed() {
        struct Awaiter {
            DialogRoute& route;
            bool await_ready() const noexcept { return route.closed_; }
            void await_suspend(std::coroutine_handle<> waiter) { route.waiters_.push_back(waiter); }
            std::optional<std::any> await_resume() const { return route.value_; }
        };
        return Awaiter{*this};
    }

    // The view side: the route closed with value (none when dismissed). Later calls change nothing.
    void complete(std::optional<std::any> value);
    // Removes the view from the screen (as a pop without value); nothing when already closed.
    void remove();

    // Set by the widget side: how the view is taken off the screen.
    void setRemover(std::function<void()> remover) { remover_ = std::move(remover); }

private:
    bool closed_ = false;
    std::optional<std::any> value_;
    std::vector<std::coroutine_handle<>> waiters_;
    std::function<void()> remover_;
};

// The root window's side of dialogs and sheets, implemented by the widget layer (DialogHost). Every view is shown
// window-modal over the whole root window, whatever page is open.
class DialogNavigator {
public:
    virtual ~DialogNavigator() = default;
    // Shows view as a dialog; none when no view is known for its arguments (nothing is shown).
    virtual std::shared_ptr<DialogRoute> pushDialog(DialogView view) = 0;
    // Shows view as a bottom sheet; scrollControlled lets it take up to the full height.
    virtual std::shared_ptr<DialogRoute> pushSheet(DialogView view, bool scrollControlled) = 0;
};
