/*
 * Builds the links that hand the local SOCKS proxy to other programs. One byte-wise
 * percent-encoder does the escaping, and two thin wrappers give it the marks and the blank rule of
 * a URI component or of a query. The LAN text reuses the full link under a title line. The
 * functions keep no state, so they can be called in any order.
 */
#include "core/router/dialog/proxy_links.h"

#include <QStringList>

#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// Percent-encodes the UTF-8 bytes of text, keeping ASCII letters, digits and the given marks; with plusForSpace a
// blank becomes "+".
QString encoded(const QString& text, std::string_view kept, bool plusForSpace) {
    QString out;
    // Escapes are made per UTF-8 byte, so one character may give several: "é" is C3 A9 and becomes
    // "%C3%A9".
    for (const char byte : text.toUtf8()) {
        // Unsigned, so that bytes from 0x80 up count as 128 to 255; as negative chars they would
        // give wrong hex digits below.
        const auto c = static_cast<unsigned char>(byte);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           (c < 0x80 && kept.find(static_cast<char>(c)) != std::string_view::npos);
        if (plain)
            out += QLatin1Char(static_cast<char>(c));
        else if (c == ' ' && plusForSpace)
            out += u'+';
        else
            out += u'%' + QString::number(c, 16).toUpper().rightJustified(2, u'0');
    }
    return out;
}

// As a URI component: - _ . ! ~ * ' ( ) kept.
QString uriComponent(const QString& text) {
    return encoded(text, "-_.!~*'()", false);
}

// As a query component: - . _ ~ kept, a blank as "+".
QString queryComponent(const QString& text) {
    return encoded(text, "-._~", true);
}

} // namespace

namespace proxy_links {

QString fullLink(const QString& host, qint64 port, const QString& password, const QString& label) {
    const QString userInfo =
        password.isEmpty() ? QString() : QLatin1String(userName) + u':' + uriComponent(password) + u'@';
    // Only the password is escaped here, so a ":" or "@" inside it cannot end the user part early:
    // "a:b@c" goes in as "a%3Ab%40c".
    return u"socks://"_s + userInfo + host + u':' + QString::number(port) + u'#' + label;
}

QString telegramLink(const QString& host, qint64 port, const QString& password) {
    QStringList pairs{u"server="_s + queryComponent(host), u"port="_s + QString::number(port)};
    // User and password go in together or not at all; without a password the link ends after the
    // port.
    if (!password.isEmpty()) {
        pairs.append(u"user="_s + QLatin1String(userName));
        pairs.append(u"pass="_s + queryComponent(password));
    }
    return u"tg://socks?"_s + pairs.join(u'&');
}

QString lanQrText(const QString& host, qint64 port, const QString& password) {
    const QString label = QString::fromLatin1(lanLabel);
    return u"#profile-title: "_s + label + u'\n' + fullLink(host, port, password, label);
}

} // namespace proxy_links
