/*
 * Builds a password from characters drawn one at a time from the system's random generator, with a
 * dash before the fifth.
 */
#include "core/utils/proxy_secret.h"

#include <QRandomGenerator>
#include <limits>

namespace {

constexpr char16_t alphabet[] = u"ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
constexpr quint32 alphabetSize = std::size(alphabet) - 1;

// Uniform over the alphabet: draws above the last whole multiple of its size are redrawn.
QChar secureRandomCharacter() {
    // With 57 characters the limit is 4294967271, so the 25 highest draws are refused; their
    // remainders would favour the first characters.
    constexpr quint32 limit = std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % alphabetSize;
    quint32 draw = 0;
    do {
        draw = QRandomGenerator::system()->generate();
    } while (draw >= limit);
    return QChar(alphabet[draw % alphabetSize]);
}

} // namespace

QString generateProxySecret() {
    QString secret;
    secret.reserve(9);
    for (int i = 0; i < 8; ++i) {
        if (i == 4)
            secret.append(u'-');
        secret.append(secureRandomCharacter());
    }
    return secret;
}
