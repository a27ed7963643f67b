#pragma once

#include "core/preferences/preference_enums.h"

// Which way the proxy speed test measures; both is download, then upload.
enum class SpeedTestDirection { download, upload, both };

template <> struct EnumNames<SpeedTestDirection> {
    static constexpr std::array names{"download", "upload", "both"};
};

// Which proxies a bulk speed test covers: those the caller shows, or those the user picked.
enum class SpeedTestTarget { shown, chosen };
