#pragma once

#include <QtGlobal>

// The upload test's size from "upload-test-size" in MiB: below 1 gives 1 MiB, above 50 gives 50 MiB.
constexpr qint64 uploadTestBytes(qint64 mebibytes) {
    const qint64 clamped = mebibytes < 1 ? 1 : mebibytes > 50 ? 50 : mebibytes;
    return clamped * 1024 * 1024;
}
