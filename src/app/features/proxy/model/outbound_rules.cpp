/*
 * Reads the core's outbound messages for display: it cuts marks out of tags and types and reduces
 * status and delay to one row state. Tags go through tagName, shownTag or baseTag, depending on
 * how much of them should remain; types lose their status mark before they are judged invalid.
 */
#include "features/proxy/model/outbound_rules.h"

#include "core/utils/validators.h"

#include <QRegularExpression>

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

const QString hideMark = QStringLiteral("§hide§");

// Alternation, not a character class: three of the five symbols are two UTF-16 units each.
const QRegularExpression& statusMark() {
    // The symbol needs white space on both sides, and everything after it goes too: "VLESS ⏳ 3s"
    // is left as "VLESS". The static is compiled once, on first use.
    static const QRegularExpression pattern(QStringLiteral("\\s+(⏳|⌛|🔍|❌|🔑)\\s.*$"));
    return pattern;
}

const QRegularExpression& invalidType() {
    // "Invalid: no key" and "Invalid key" match; "Invalid" alone and "Invalid:key" do not.
    static const QRegularExpression pattern(QStringLiteral("^Invalid:?\\s+\\S"));
    return pattern;
}

const QRegularExpression& scannerEndpoint() {
    static const QRegularExpression pattern(
        QStringLiteral("^(.*?) · 🔍 (\\[[0-9a-fA-F:]+\\]:\\d+|\\d+\\.\\d+\\.\\d+\\.\\d+:\\d+)(.*)$"));
    return pattern;
}

QString trimmedEnd(QString value) {
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1).isSpace())
        --end;
    value.truncate(end);
    return value;
}

} // namespace

QString tagName(const QString& tag) {
    const auto cut = tag.indexOf(QChar(u'§'));
    // The cut leaves the space before the mark, hence the trim: "DE 1 § 3" becomes "DE 1 " and
    // then "DE 1".
    return outsideName(trimmedEnd(cut < 0 ? tag : tag.left(cut)));
}

QString shownTag(const std::string& tag) {
    return outsideName(QString::fromStdString(tag));
}

bool isHiddenTag(const QString& tag) {
    return tag.contains(hideMark);
}

QString baseTag(const QString& tag) {
    // The spaces are part of the separator: "A§b" stays whole here, while tagName makes it "A".
    const auto cut = tag.indexOf(QStringLiteral(" § "));
    return (cut < 0 ? tag : tag.left(cut)).trimmed();
}

std::optional<ScannerEndpoint> splitScannerEndpoint(const QString& type) {
    // The pattern's own separator first: most types carry none, and a match allocates.
    if (!type.contains(QStringLiteral(" · 🔍 ")))
        return std::nullopt;
    const auto match = scannerEndpoint().match(type);
    if (!match.hasMatch())
        return std::nullopt;
    return ScannerEndpoint{match.captured(1), match.captured(2), match.captured(3)};
}

namespace OutboundInfoCard {

QString name(const kcore::OutboundInfo& info) {
    return tagName(text(info.tag()));
}

QString nameWithDetour(const kcore::OutboundInfo& info) {
    const QString detour = text(info.detour());
    if (detour.isEmpty() || isHiddenTag(detour))
        return shownTag(info.tag_display());
    return shownTag(info.tag_display()) + QStringLiteral(" → ") + tagName(detour);
}

QString typeWithoutStatus(const kcore::OutboundInfo& info) {
    QString type = text(info.type());
    if (info.status() == kcore::READY)
        return type;
    const auto match = statusMark().match(type);
    if (match.hasMatch())
        type.remove(match.capturedStart(), match.capturedLength());
    return type;
}

bool hasIp(const kcore::OutboundInfo& info) {
    return info.has_ipinfo() && !info.ipinfo().ip().empty() && !info.ipinfo().from_cache();
}

ProxyRowState rowState(const kcore::OutboundInfo& info) {
    // Resting is tested first and so hides whatever status the core reports.
    if (info.resting())
        return ProxyRowState::resting;
    switch (info.status()) {
    case kcore::CONNECTING:
        return ProxyRowState::connecting;
    case kcore::REGISTERING:
        return ProxyRowState::registering;
    case kcore::SEARCHING:
        return ProxyRowState::searching;
    case kcore::RECONNECTING:
        return ProxyRowState::reconnecting;
    case kcore::FAILED:
        return ProxyRowState::failed;
    default:
        break;
    }
    // The delay counts only when no status above applied: 120 is ready, 0 untested, and 65000 or
    // -1 pingFailed.
    const auto delay = info.url_test_delay();
    if (isValidDelay(delay))
        return ProxyRowState::ready;
    return delay == 0 ? ProxyRowState::untested : ProxyRowState::pingFailed;
}

bool isInvalid(const kcore::OutboundInfo& info) {
    // Without removing the status mark first, "Invalid ⏳ 3s" would match, with the mark taken for
    // the reason.
    return invalidType().match(typeWithoutStatus(info)).hasMatch();
}

} // namespace OutboundInfoCard
