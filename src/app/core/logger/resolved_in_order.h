#pragma once

#include "async/stack_trace.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QObject;

// Runs actions on the owner thread in the order they were handed in, each once the stack traces it shows are
// resolved. Resolving reads debug information for a fraction of a second: it happens on a worker thread (one
// at a time), never on the owner thread; a trace resolved before costs the worker nothing. An action without a
// trace, with nothing waiting before it, runs at once.
class ResolvedInOrder {
public:
    ResolvedInOrder();
    ~ResolvedInOrder();
    ResolvedInOrder(const ResolvedInOrder&) = delete;
    ResolvedInOrder& operator=(const ResolvedInOrder&) = delete;

    void run(std::vector<platform::StackTrace> traces, std::function<void()> action);

private:
    struct Entry {
        std::function<void()> action;
        bool ready = false;
    };
    struct Link;

    void drain();

    std::deque<std::shared_ptr<Entry>> waiting_;
    std::unique_ptr<QObject> context_;
    std::shared_ptr<Link> link_;
};
