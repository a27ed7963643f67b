#pragma once

#include "plugins/clipboard.h"

#include <optional>

namespace testsupport {

// A clipboard held in memory: what is set is what is pasted next.
class MemoryClipboard final : public platform::Clipboard {
public:
    QCoro::Task<std::optional<QString>> text() override {
        std::optional<QString> pasted = content;
        co_return pasted;
    }
    QCoro::Task<void> setText(QString value) override {
        content = std::move(value);
        co_return;
    }
    std::optional<QString> content;
};

} // namespace testsupport
