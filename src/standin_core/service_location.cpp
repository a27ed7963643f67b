/*
 * Takes the listen address and data folder from the environment or from defaults, and reads the
 * control secret from a file. Failures come back as text in std::expected: a bad address names its
 * variable, a short secret its file.
 */
#include "service_location.h"

#include "file_io.h"

#include <cstdlib>

namespace standin {

namespace {

std::string environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable set to an empty text counts as unset.
    return value && *value ? value : fallback;
}

} // namespace

std::expected<ServiceLocation, std::string> ServiceLocation::fromEnvironment() {
    auto listen = ListenAddress::parse(environment("KORVANE_SERVICE_LISTEN", "127.0.0.1:18020"));
    if (!listen)
        return std::unexpected("KORVANE_SERVICE_LISTEN: " + listen.error());
    return ServiceLocation{*listen, environment("KORVANE_SERVICE_DATA_DIR", "/var/lib/korvane/AdminBgService/data")};
}

std::expected<std::string, std::string> readControlSecret(const std::filesystem::path& file) {
    auto text = readFile(file);
    if (!text)
        return std::unexpected(text.error());
    const auto first = text->find_first_not_of(" \t\r\n");
    const auto last = text->find_last_not_of(" \t\r\n");
    // A blank file gives npos, on which substr() would throw.
    auto secret = first == std::string::npos ? std::string() : text->substr(first, last - first + 1);
    if (secret.size() < kMinimumSecretLength)
        return std::unexpected(file.string() + " holds no usable secret");
    return secret;
}

} // namespace standin
