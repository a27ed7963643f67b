/*
 * Packs named texts into a ZIP archive held in memory, using libzip. buildZip first checks the
 * names, then writes the archive into a growing buffer source, closes it and reads the buffer back
 * as a string. Closing is what produces the bytes, so the order of these steps is fixed, and the
 * buffer needs a reference of its own to outlive the archive. Failures come back as error text.
 */
#include "diagnostics_archive.h"

#include <memory>
#include <zip.h>

namespace standin {

namespace {

// A backslash is refused because Windows takes it for a separator, and a NUL because c_str() would
// cut the name there.
bool safeEntryName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    // Compares whole path segments, so "a/../b" is refused while "a..b" passes. After a trailing
    // slash the last segment is empty, which the <= in the loop condition allows for.
    std::size_t begin = 0;
    while (begin <= name.size()) {
        const auto end = std::min(name.find('/', begin), name.size());
        if (name.compare(begin, end - begin, "..") == 0)
            return false;
        begin = end + 1;
    }
    return true;
}

// The message belongs to the error object, so it is copied before the object is released.
std::string zipError(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

} // namespace

std::expected<std::string, std::string> buildZip(const std::map<std::string, std::string>& entries) {
    // Checking the names before creating anything means this return has nothing to release.
    for (const auto& [name, content] : entries)
        if (!safeEntryName(name))
            return std::unexpected("unsafe archive entry name \"" + name + "\"");
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return std::unexpected(zipError(&error));
    zip_source_keep(buffer); // read back after the archive is closed
    // Holds the extra reference; the archive takes over the first one when it opens.
    const std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keeper(buffer, zip_source_free);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer); // the failed open did not take the reference it was given
        return std::unexpected(zipError(&error));
    }
    for (const auto& [name, content] : entries) {
        // The entry data stay in `entries` until zip_close has read them.
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        // A successful add hands the source to the archive; after a failure it still belongs to
        // this function.
        if (!data || zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(data);
            // Copied first, since zip_discard frees the archive that owns the message.
            std::string text = zip_strerror(archive);
            zip_discard(archive);
            return std::unexpected(text);
        }
    }
    // A failed close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) != 0) {
        std::string text = zip_strerror(archive);
        zip_discard(archive);
        return std::unexpected(text);
    }
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0)
        return std::unexpected(std::string("cannot read the finished archive"));
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    const auto read = zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
        return std::unexpected(std::string("cannot read the finished archive"));
    return bytes;
}

} // namespace standin
