/*
 * Answers reads with no text and refuses writes by throwing.
 */
#include "plugins/clipboard.h"

namespace platform {

QCoro::Task<std::optional<QString>> NoClipboard::text() {
    co_return std::nullopt;
}

QCoro::Task<void> NoClipboard::setText(QString) {
    throw ClipboardRefusedError("no clipboard");
    // Unreachable, but it makes this a coroutine, so the task carries the exception.
    co_return;
}

} // namespace platform
