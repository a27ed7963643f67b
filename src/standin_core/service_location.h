#pragma once

#include "listen_address.h"

#include <expected>
#include <filesystem>
#include <string>

namespace standin {

// Where the background service listens and keeps "control.secret" and "build.id". Defaults to 127.0.0.1:18020 and
// /var/lib/korvane/AdminBgService/data; KORVANE_SERVICE_LISTEN and KORVANE_SERVICE_DATA_DIR move them (tests run
// their own service this way).
struct ServiceLocation {
    ListenAddress listen;
    std::filesystem::path dataDir;

    static std::expected<ServiceLocation, std::string> fromEnvironment();
    std::filesystem::path secretFile() const { return dataDir / "control.secret"; }
    std::filesystem::path buildIdFile() const { return dataDir / "build.id"; }
};

// The shortest control secret the service and its tunnel commands accept.
inline constexpr std::size_t kMinimumSecretLength = 32;

// The trimmed control secret, or why it is unusable (missing, unreadable, shorter than 32 characters).
std::expected<std::string, std::string> readControlSecret(const std::filesystem::path& file);

} // namespace standin
