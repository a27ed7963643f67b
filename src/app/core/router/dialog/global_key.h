#pragma once

// A run-wide handle on one widget-side object that logic code reaches without a view of its own: the widget
// attaches itself while it lives and detaches when it goes; without one, currentState() is null.
template <typename T>
class GlobalKey {
public:
    T* currentState() const { return state_; }
    void attach(T* state) { state_ = state; }
    // Only the object that is attached can detach itself.
    void detach(T* state) {
        if (state_ == state)
            state_ = nullptr;
    }

private:
    T* state_ = nullptr;
};
