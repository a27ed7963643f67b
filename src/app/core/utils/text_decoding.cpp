/*
 * Turns bytes into text, either directly as UTF-8 or entry by entry from a ZIP archive held in
 * memory. readZipText() filters entries by name and declared size, reads the remaining ones
 * through readEntry() and decodes them with decodeTextBytes(). An unreadable entry is skipped,
 * while passing the total limit discards everything collected so far.
 */
#include "core/utils/text_decoding.h"

#include <QStringDecoder>
#include <QStringList>
#include <memory>
#include <zip.h>

namespace {

constexpr zip_uint64_t maxEntrySize = 256 * 1024;
// A profile bundle is far smaller; an archive whose entries share their data could otherwise expand without limit.
constexpr zip_uint64_t maxArchiveTextSize = 4 * 1024 * 1024;

// Discarding closes the archive without writing changes and releases the source it owns.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool isTextFileEntry(const QString& name) {
    // Backslashes count as separators too, so a "__MACOSX" folder is recognised in either
    // spelling.
    const QString path = QString(name).replace(u'\\', u'/');
    if (path.isEmpty() || path.endsWith(u'/'))
        return false;
    const QStringList segments = path.split(u'/');
    if (segments.contains(QStringLiteral("__MACOSX")))
        return false;
    return !segments.last().startsWith(QStringLiteral("._"));
}

// The entry's content, read no further than its declared size; nothing when it cannot be read whole.
std::optional<QByteArray> readEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size) {
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file)
        return std::nullopt;
    QByteArray content(static_cast<qsizetype>(size), Qt::Uninitialized);
    zip_uint64_t done = 0;
    // One call may deliver less than asked for. An end of data before the declared size drops the
    // entry, so the uninitialized rest of the buffer is never returned.
    while (done < size) {
        const zip_int64_t read = zip_fread(file.get(), content.data() + done, size - done);
        if (read <= 0)
            return std::nullopt;
        done += static_cast<zip_uint64_t>(read);
    }
    return content;
}

} // namespace

QString decodeTextBytes(const QByteArray& bytes) {
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    // Stateless: a sequence cut off at the end is replaced too, not held back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(rest);
}

QString readZipText(const QByteArray& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads straight from bytes, which must stay
    // unchanged until the archive is closed.
    zip_source_t* source =
        zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return {};
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        // An opened archive takes over the source; after a failed opening it still belongs to this
        // function.
        zip_source_free(source);
        return {};
    }

    QStringList texts;
    zip_uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE))
            continue;
        if (!isTextFileEntry(QString::fromUtf8(stat.name)) || stat.size > maxEntrySize)
            continue;
        // Summed from declared sizes before reading: 16 entries of 256 KiB make exactly 4 MiB and
        // pass, one more byte empties the answer.
        total += stat.size;
        if (total > maxArchiveTextSize)
            return {};
        if (const auto content = readEntry(archive.get(), index, stat.size))
            texts.append(decodeTextBytes(*content));
    }
    return texts.join(QStringLiteral("\n#===\n"));
}
