#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

enum class ShareResultStatus { success, dismissed, unavailable };

// What the share facility reports: its status and its own raw text of the outcome.
struct ShareResult {
    ShareResultStatus status = ShareResultStatus::unavailable;
    QString raw;

    bool operator==(const ShareResult&) const = default;
};

struct ShareFile {
    QString path;
    QString mimeType;

    bool operator==(const ShareFile&) const = default;
};

// The system's share facility for files. Implementations may throw; callers catch.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;

    // Offers the files; `origin` is the rectangle the facility anchors at, in the main view's logical pixels.
    virtual QCoro::Task<ShareResult> shareFiles(std::vector<ShareFile> files, std::optional<QRectF> origin) = 0;
    // The main view's size in logical pixels, when the application has one.
    virtual std::optional<QSizeF> mainViewSize() const = 0;
};

// Used until the application registers the desktop's facility: sharing is unavailable.
class UnavailableShareSheet final : public ShareSheet {
public:
    QCoro::Task<ShareResult> shareFiles(std::vector<ShareFile>, std::optional<QRectF>) override {
        co_return ShareResult{ShareResultStatus::unavailable, QStringLiteral("unavailable")};
    }
    std::optional<QSizeF> mainViewSize() const override { return std::nullopt; }
};

inline const Provider<std::shared_ptr<ShareSheet>> shareSheetProvider{
    "shareSheetProvider", Lifetime::keepAlive(),
    [](Ref&) -> std::shared_ptr<ShareSheet> { return std::make_shared<UnavailableShareSheet>(); }};

} // namespace platform
