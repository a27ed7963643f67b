#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace standin {

// The whole file, or the system's reason ("open <path>: No such file or directory").
std::expected<std::string, std::string> readFile(const std::filesystem::path& path);

// Writes through a temporary file in the same folder that already has `mode` when it is created, then renames it
// over `path`; readers never see a half-written file and a secret never sits in a wider-open file.
std::expected<void, std::string> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                                                 mode_t mode = 0600);

} // namespace standin
