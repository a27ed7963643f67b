/*
 * Reads whole files into memory and replaces files in one step, with direct POSIX calls, and
 * returns system call failures as text. Reading opens first and then inspects the open descriptor,
 * so the file that is checked is the file that is read. Writing fills a new sibling file and goes
 * through create, write, sync, close and rename in that order, so the target's name moves to the
 * new bytes after they are complete.
 */
#include "file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// The error number comes in by value, so building the string here cannot change what is reported
// through errno.
std::string systemError(std::string_view action, const std::filesystem::path& path, int error) {
    return std::string(action) + ' ' + path.string() + ": " + std::strerror(error);
}

// The sibling stays in the target's folder because rename cannot move a file to another file
// system.
std::string temporarySibling(const std::filesystem::path& path) {
    std::random_device random;
    return path.string() + ".tmp" + std::to_string(random());
}

} // namespace

std::expected<std::string, std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes) {
    // Non-blocking, so opening a pipe without a writer returns at once; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::unexpected(systemError("open", path, errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::unexpected(systemError("stat", path, errno));
    if (S_ISDIR(info.st_mode))
        return std::unexpected(systemError("read", path, EISDIR));
    if (!S_ISREG(info.st_mode))
        return std::unexpected("read " + path.string() + ": not a regular file");
    const auto tooLarge = [&] {
        return std::unexpected("read " + path.string() + ": larger than " + std::to_string(maxBytes) + " bytes");
    };
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return tooLarge();
    std::string content;
    char buffer[65536];
    for (;;) { // the size may change under us: the bound holds for what is actually read
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(systemError("read", path, errno));
        if (n == 0)
            return content;
        // Checked before the append, so content stays within the bound: with a limit of 10 and 8
        // bytes held, reading 2 more fits and reading 3 is refused.
        if (content.size() + static_cast<std::size_t>(n) > maxBytes)
            return tooLarge();
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

std::expected<void, std::string> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                                                 mode_t mode) {
    // A failure to make the folder is dropped here; the open below then fails and gives the
    // reason.
    std::error_code ignored;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    const auto temporary = temporarySibling(path);
    // O_EXCL refuses a name that already exists, so a file or link already there is not written
    // through.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return std::unexpected(systemError("create", temporary, errno));
    auto fail = [&](std::string_view action) {
        // Saved first, since close and unlink may overwrite errno.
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
    // This path does not use fail, which would close the descriptor a second time and could hit
    // one that another thread has just opened.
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
