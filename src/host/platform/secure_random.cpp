#include "platform/secure_random.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace host {

std::optional<QByteArray> SystemSecureRandom::bytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < out.size()) {
        const ssize_t got = ::getrandom(out.data() + filled, static_cast<size_t>(out.size() - filled), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        filled += got;
    }
    return out;
}

std::optional<quint32> SystemSecureRandom::uniform(quint32 upperBound) {
    if (upperBound == 0)
        return std::nullopt;
    // Rejects the bottom sliver of the 32-bit range that would favour small values; a draw lands there with
    // a chance below one half, so 64 draws all landing there do not happen.
    const quint32 limit = static_cast<quint32>(0u - upperBound) % upperBound;
    for (int draw = 0; draw < 64; ++draw) {
        const auto drawn = bytes(sizeof(quint32));
        if (!drawn)
            return std::nullopt;
        quint32 value = 0;
        std::memcpy(&value, drawn->constData(), sizeof value);
        if (value >= limit)
            return value % upperBound;
    }
    return std::nullopt;
}

} // namespace host
