/*
 * Judges and rewrites the texts of the settings rows without keeping any state. The checks answer
 * yes or no on text as typed and leave trimming and storing to the caller, while the presenters
 * turn stored values into labels. Both port subtitles rest on isVpnMode, so a change there reaches
 * both.
 */
#include "features/settings/model/settings_rows_logic.h"

#include "core/utils/validators.h"
#include "gen/translations.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace settings_rows {

std::optional<QString> flagCodeByTitle(const QString& title) {
    if (title.isEmpty())
        return std::nullopt;
    // Anchored at the end, so "A (x) (jp)" gives "jp"; empty parentheses do not match.
    static const QRegularExpression trailingCode(uR"(\(([^)]+)\)$)"_s);
    const auto match = trailingCode.match(title);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString withoutTrailingCode(const QString& label) {
    // Narrower than the pattern in flagCodeByTitle: only word characters count as a code, so "X
    // (a-b)" keeps its ending.
    static const QRegularExpression trailingCode(uR"(\s*\(\w+\)$)"_s);
    QString result = label;
    return result.remove(trailingCode);
}

std::optional<qint64> parseInteger(const QString& text) {
    bool ok = false;
    // Signs are accepted, so "-5" gives -5; a number too large for 64 bits gives none.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool isPortOtherThan(const QString& text, qint64 otherPort) {
    if (!isPort(text))
        return false;
    // An empty optional compares unequal to every port, so unreadable text must already have been
    // turned away by isPort.
    return parseInteger(text) != otherPort;
}

bool isAcceptableSecret(const QString& text) {
    if (text.size() > maxTypedLength)
        return false;
    // The upper limit counts the raw text, the lower one the trimmed text: "  ab  " has six
    // characters but is refused as two.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || trimmed.size() >= 4;
}

bool isResolverAddress(const QString& text) {
    if (text.isEmpty() || text.size() > maxTypedLength)
        return false;
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    if (text == u"local"_s || !QHostAddress(text).isNull())
        return true;
    // Each label has 1 to 63 characters (1 + 61 + 1) and neither starts nor ends with a hyphen;
    // the lookahead caps the whole name at 253.
    static const QRegularExpression hostName(uR"(^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$)"_s);
    if (hostName.match(text).hasMatch())
        return true;
    static const QStringList schemes{u"tcp"_s, u"udp"_s, u"tls"_s, u"https"_s, u"quic"_s, u"h3"_s, u"dhcp"_s};
    // A name with a port needs one of these schemes: "name:53" fails the host pattern and has no
    // listed scheme.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && schemes.contains(url.scheme()) && !url.host().isEmpty();
}

QString presentFragmentPackets(const Translations& t, const QString& value) {
    const auto& texts = t.pages().settings().tlsTricks();
    if (value == u"tlshello"_s)
        return texts.packetsTlsHello();
    if (value == u"1-1"_s)
        return texts.packets1_1();
    if (value == u"1-2"_s)
        return texts.packets1_2();
    if (value == u"1-3"_s)
        return texts.packets1_3();
    if (value == u"1-4"_s)
        return texts.packets1_4();
    if (value == u"1-5"_s)
        return texts.packets1_5();
    return value;
}

bool isVpnMode(ServiceMode mode) {
    return mode == ServiceMode::tun || mode == ServiceMode::router;
}

QString localPortSubtitle(const Translations& t, qint64 port, ServiceMode mode, bool keptOpenInVpn) {
    if (isVpnMode(mode) && !keptOpenInVpn)
        return QString::number(port) + u" · "_s + t.pages().settings().inbound().closedInVpnLocal();
    return QString::number(port);
}

QString sharedPortSubtitle(const Translations& t, qint64 port, ServiceMode mode, bool sharedOnLan) {
    if (isVpnMode(mode) && !sharedOnLan)
        return QString::number(port) + u" · "_s + t.pages().settings().inbound().closedInVpn();
    return QString::number(port);
}

bool ipv6ChangeNeedsConfirmation(IPv6Mode stored, IPv6Mode chosen) {
    return stored == IPv6Mode::ipv4Only && chosen != IPv6Mode::ipv4Only;
}

} // namespace settings_rows
