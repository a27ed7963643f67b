#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace standin {

// Above the largest message the server accepts, so nothing a client could send inline is refused from a file.
inline constexpr std::size_t kMaxReadBytes = 64u << 20;

// The whole of a regular file of at most `maxBytes`, or the reason ("open <path>: No such file or directory").
// Anything else (a folder, a pipe, a device) is refused without reading, so it can neither block nor flood memory.
std::expected<std::string, std::string> readFile(const std::filesystem::path& path,
                                                 std::size_t maxBytes = kMaxReadBytes);

// Writes through a temporary file in the same folder that already has `mode` when it is created, then renames it
// over `path`; readers never see a half-written file and a secret never sits in a wider-open file.
std::expected<void, std::string> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                                                 mode_t mode = 0600);

} // namespace standin
