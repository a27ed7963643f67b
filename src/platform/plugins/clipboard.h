#pragma once

#include "state/provider.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {

// The platform refused to take the text (too large for it, or no clipboard to put it on).
class ClipboardRefusedError : public std::runtime_error {
public:
    explicit ClipboardRefusedError(const std::string& reason) : std::runtime_error(reason) {}
};

// The system clipboard, as plain text.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // None when the clipboard holds no text.
    virtual QCoro::Task<std::optional<QString>> text() = 0;
    // Throws ClipboardRefusedError when the platform does not take it.
    virtual QCoro::Task<void> setText(QString text) = 0;
};

// Where there is no clipboard: it is empty and takes nothing.
class NoClipboard final : public Clipboard {
public:
    QCoro::Task<std::optional<QString>> text() override;
    QCoro::Task<void> setText(QString text) override;
};

// The screens register the system clipboard when the run's container is made.
inline const Provider<std::shared_ptr<Clipboard>> clipboardProvider{
    "clipboardProvider", Lifetime::keepAlive(),
    [](Ref&) -> std::shared_ptr<Clipboard> { return std::make_shared<NoClipboard>(); }};

} // namespace platform
