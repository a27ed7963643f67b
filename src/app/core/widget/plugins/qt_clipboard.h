#pragma once

#include "plugins/clipboard.h"

// The system clipboard through QClipboard.
class QtClipboard final : public platform::Clipboard {
public:
    QCoro::Task<std::optional<QString>> text() override;
    QCoro::Task<void> setText(QString text) override;
};
