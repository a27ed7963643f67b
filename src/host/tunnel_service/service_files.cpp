/*
 * Reads small text files into strings, giving either the trimmed text or a reason for refusal. The
 * file is opened once, and both the checks and the read use that descriptor, so replacing the path
 * in between cannot swap in another file. The control secret takes the same route and then has to
 * meet a minimum length.
 */
#include "tunnel_service/service_files.h"

#include "tunnel_service/service_endpoint.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

std::expected<QString, QString> readServiceText(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW: a link planted in place of the file is refused; O_NONBLOCK: a FIFO cannot block the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(fd);
        return std::unexpected(QStringLiteral("not a small regular file"));
    }
    // One byte more than allowed, to notice a file that grew after the size check: with maxBytes
    // 4096, a total of 4097 is refused below.
    QByteArray bytes(static_cast<qsizetype>(maxBytes) + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += got;
    }
    ::close(fd);
    if (total > maxBytes)
        return std::unexpected(QStringLiteral("not a small regular file"));
    bytes.truncate(total);
    // Stateless makes a sequence cut off at the end of the file an error, instead of being held
    // back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::unexpected(QStringLiteral("not UTF-8 text"));
    return text.trimmed();
}

std::expected<QString, QString> readControlSecret(const QString& path) {
    auto secret = readServiceText(path);
    // Counted after trimming, so white space cannot make up the length. A read error passes
    // through unchanged.
    if (secret && secret->size() < kMinimumSecretLength)
        return std::unexpected(QStringLiteral("the file is corrupt (too short)"));
    return secret;
}

} // namespace host
