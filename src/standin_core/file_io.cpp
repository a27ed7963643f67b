#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace standin {

namespace {

std::string systemError(std::string_view action, const std::filesystem::path& path, int error) {
    return std::string(action) + ' ' + path.string() + ": " + std::strerror(error);
}

std::string temporarySibling(const std::filesystem::path& path) {
    std::random_device random;
    return path.string() + ".tmp" + std::to_string(random());
}

} // namespace

std::expected<std::string, std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(systemError("open", path, errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return std::unexpected(systemError("read", path, errno));
    return content.str();
}

std::expected<void, std::string> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                                                 mode_t mode) {
    std::error_code ignored;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    const auto temporary = temporarySibling(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return std::unexpected(systemError("create", temporary, errno));
    auto fail = [&](std::string_view action) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(systemError(action, path, error));
    };
    for (std::size_t written = 0; written < bytes.size();) {
        const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("write");
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return fail("sync");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(systemError("close", path, error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(systemError("rename", path, error));
    }
    return {};
}

} // namespace standin
