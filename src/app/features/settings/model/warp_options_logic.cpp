/*
 * Decides which rows of a WARP hop appear and converts between their texts and values, without
 * keeping state. The parsers return nothing for text they reject, so a caller can tell that apart
 * from a valid 0 or an empty range. The presenters show 0, an empty range and an empty mode as the
 * same "auto" label, which is why parseNumberTile maps empty text to 0.
 */
#include "features/settings/model/warp_options_logic.h"

#include "core/utils/validators.h"
#include "gen/translations.h"

using namespace Qt::StringLiterals;

namespace warp_options {

namespace {

// The order is the order offered. A mode added here also needs a branch in presentNoiseMode, or
// its stored text is shown as the label.
const QStringList noiseModes{u""_s,    u"m4"_s,  u"random"_s,         u"quic"_s, u"quic-mimic"_s,
                             u"dns"_s, u"dns-cloudflare"_s, u"sip"_s, u"stun"_s};

std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

Visibility visibility(const BundleShape& shape, WarpTunnel tunnel, WarpEndpointSource endpoint) {
    Visibility v;
    v.endpoint = shape.endpoint;
    // Address and port need a custom endpoint and a tunnel other than masque, while the scanner
    // row below ignores the tunnel. With every member present, tunnel auto_ and endpoint scan, all
    // but address and port are shown; switching the tunnel to masque then hides noise and awg.
    v.addressAndPort = shape.endpoint && shape.address && endpoint == WarpEndpointSource::custom &&
                       tunnel != WarpTunnel::masque;
    v.scanner = shape.endpoint && shape.scanner && endpoint == WarpEndpointSource::scan;
    v.noise = shape.noise && tunnel != WarpTunnel::masque;
    v.masque = shape.masque && (tunnel == WarpTunnel::masque || tunnel == WarpTunnel::auto_);
    v.awg = shape.awg && (tunnel == WarpTunnel::amneziaWg || tunnel == WarpTunnel::auto_);
    return v;
}

QString autoOrNumber(qint64 value, const Translations& t) {
    return value == 0 ? t.common().auto_() : QString::number(value);
}

QString maskedSecret(const QString& secret, const Translations& t) {
    // A fixed length, so not even the key's length shows.
    return secret.isEmpty() ? t.common().notSet() : QString(8, QChar(0x2022));
}

std::optional<qint64> parsePort(const QString& text) {
    if (!isPort(text))
        return std::nullopt;
    // No ok flag is needed, because isPort has already accepted the text. Unlike the MTU and
    // number rows, nothing is trimmed here.
    return text.toLongLong();
}

std::optional<qint64> parseMtu(const QString& text) {
    // Only the number format is judged. Empty text gives nothing, whereas a typed 0 is kept and
    // shown as auto by autoOrNumber.
    return wholeNumber(text.trimmed());
}

std::optional<qint64> parseNumberTile(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    return wholeNumber(trimmed);
}

std::optional<OptionalRange> parseRangeRow(const QString& text) {
    return OptionalRange::tryParse(text, true);
}

QString presentRange(const OptionalRange& range, const Translations& t) {
    const QString text = range.format();
    return text.isEmpty() ? t.common().auto_() : text;
}

QStringList splitList(const QString& text) {
    QStringList out;
    for (const QString& piece : text.split(u',')) {
        const QString trimmed = piece.trimmed();
        // Drops what stray commas leave behind: "a, ,b" gives a and b. The text joinPorts writes
        // splits back into the same pieces.
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

QList<qint64> parseScannerPorts(const QString& text) {
    QList<qint64> out;
    for (const QString& piece : splitList(text)) {
        const auto number = wholeNumber(piece);
        // The check runs on the parsed number rather than the piece, so a leading zero is
        // forgiven: "443, 080, x, 70000" gives 443 and 80. Order and duplicates are kept.
        if (number && isPort(QString::number(*number)))
            out << *number;
    }
    return out;
}

QString joinPorts(const QList<qint64>& ports) {
    QStringList texts;
    for (qint64 port : ports)
        texts << QString::number(port);
    return texts.join(u", "_s);
}

QStringList noiseModeChoices(const QString& stored) {
    QStringList out = noiseModes;
    // An unknown stored mode joins the end of a copy, so the current value is always among the
    // choices and the shared list stays unchanged.
    if (!out.contains(stored))
        out << stored;
    return out;
}

QString presentNoiseMode(const QString& mode, const Translations& t) {
    const auto& modes = t.pages().settings().chain().warp().noise().modes();
    if (mode.isEmpty())
        return t.common().auto_();
    if (mode == u"m4")
        return modes.standard();
    if (mode == u"random")
        return modes.random();
    if (mode == u"quic")
        return modes.quic();
    if (mode == u"quic-mimic")
        return modes.quicMimic();
    if (mode == u"dns")
        return modes.dns();
    if (mode == u"dns-cloudflare")
        return modes.dnsCloudflare();
    if (mode == u"sip")
        return modes.sip();
    if (mode == u"stun")
        return modes.stun();
    return mode;
}

bool noiseCustomized(const OptionalRange& count, const OptionalRange& size, const OptionalRange& delay,
                     const QString& mode) {
    // A default-built range is the baseline, and one differing value is enough.
    const OptionalRange empty;
    return !mode.isEmpty() || count != empty || size != empty || delay != empty;
}

QStringList httpVersionChoices() {
    return {u"auto"_s, u"h3"_s, u"h2"_s};
}

QString presentHttpVersion(const QString& value, const Translations& t) {
    // httpVersionChoices has no empty entry, so a caller looking up the stored value there must
    // first turn an empty one into "auto".
    if (value.isEmpty() || value == u"auto")
        return t.common().auto_();
    if (value == u"h3")
        return u"HTTP/3"_s;
    if (value == u"h2")
        return u"HTTP/2"_s;
    return value;
}

} // namespace warp_options
