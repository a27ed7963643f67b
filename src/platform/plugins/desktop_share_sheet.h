#pragma once

#include "plugins/share_sheet.h"

namespace platform {

// Linux desktops have no share facility. This one is honest about it: it offers to save a copy of the file
// where the user chooses (the folder then holds it for any other program) and always reports `unavailable`,
// with the raw text telling whether a copy was saved.
class DesktopShareSheet final : public ShareSheet {
public:
    QCoro::Task<ShareResult> shareFiles(std::vector<ShareFile> files, std::optional<QRectF> origin) override;
    std::optional<QSizeF> mainViewSize() const override;
};

} // namespace platform
