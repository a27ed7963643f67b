/*
 * Builds the texts and links that carry a report out of the application: a mailto link and a
 * prefilled GitHub issue page. Both encode their values through percentEncode, with different kept
 * characters and a different form for the space. The results go to QUrl in strict mode, so the
 * encoders must not let through a character that is invalid in a query. Nothing here opens a link.
 */
#include "features/crash_report/data/report_links.h"

#include "features/crash_report/data/report_destinations.h"
#include "core/utils/text_cut.h"

namespace report_links {

namespace {

// Both limits count UTF-16 units before encoding, and the encoded text can be longer: "é" is one
// unit and becomes the six characters "%C3%A9".
constexpr qsizetype titleLimit = 80;
constexpr qsizetype problemLimit = 1500;
const QString ellipsis = QStringLiteral("…");

QByteArray percentEncode(const QString& text, const QByteArray& keep, bool spaceAsPlus) {
    QByteArray out;
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        // Where char is signed, a byte above 7F would otherwise reach the hex conversion as a
        // negative number.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || keep.contains(c))
            out += c;
        else if (spaceAsPlus && u == ' ')
            out += '+';
        else
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

// A text of exactly the limit stays whole; the ellipsis comes on top of the limit.
QString cut(const QString& text, qsizetype limit) {
    return text.size() > limit ? leftWhole(text, limit) + ellipsis : text;
}

} // namespace

// A space becomes "%20", because a mailto link takes "+" literally.
QByteArray encodeComponent(const QString& text) {
    return percentEncode(text, QByteArrayLiteral("-_.!~*'()"), false);
}

// A space becomes "+" and a real plus "%2B", so "a + b" gives "a+%2B+b" and decodes unambiguously.
QByteArray encodeFormValue(const QString& text) {
    return percentEncode(text, QByteArrayLiteral("*-._"), true);
}

// The separator appears only when both parts exist; with neither, the body is empty.
QString mailBody(const QString& description, const std::optional<CrashExcerpt>& crash) {
    QStringList parts;
    if (const QString trimmed = description.trimmed(); !trimmed.isEmpty())
        parts << trimmed;
    if (crash && !crash->excerpt.isEmpty())
        parts << crash->excerpt;
    return parts.join(QStringLiteral("\n\n---\n\n"));
}

// Encoding turns "&" into "%26", so the subject can't end early and start another field.
// fromEncoded takes the escapes as they are and doesn't encode them again.
QUrl mailLink(const QString& subject, const QString& body) {
    const QByteArray encoded = "mailto:" + report_destinations::supportMail().toUtf8() + "?subject=" +
                               encodeComponent(subject) + "&body=" + encodeComponent(body);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QUrl githubIssueUrl(const std::optional<CrashExcerpt>& crash, const QString& description, const QString& osVersion,
                    const std::optional<QString>& platform, const std::optional<QString>& version) {
    const QString trimmed = description.trimmed();
    const QString firstLine = trimmed.section(u'\n', 0, 0);
    const QString subject = !trimmed.isEmpty() ? firstLine : (crash ? crash->headline : QString());
    // The description "Fails\nDetails" without a crash gives "[Bug]: Fails"; a crash without a
    // description gives "[Crash]: " and its headline.
    const QString title = (crash ? QStringLiteral("[Crash]") : QStringLiteral("[Bug]")) + QStringLiteral(": ") +
                          cut(subject, titleLimit);
    // GitHub fills a form field from the parameter that carries its id, so these keys must match
    // the ids in the named template.
    QList<std::pair<QByteArray, QString>> query{{"template", QStringLiteral("bug_report.yaml")}, {"title", title}};
    if (platform)
        query.append({"platform", *platform});
    query.append({"os", osVersion});
    if (version)
        query.append({"version", *version});
    // The user's words win over the crash headline; with neither, the key is left out.
    if (!trimmed.isEmpty())
        query.append({"problem", cut(trimmed, problemLimit)});
    else if (crash)
        query.append({"problem", QStringLiteral("Korvane crashed: ") + crash->headline});
    if (crash)
        query.append({"logs", crash->excerpt});
    query.append({"additional", QStringLiteral("Diagnostics report:\n")});
    QByteArrayList pairs;
    for (const auto& [key, value] : query)
        pairs << key + '=' + encodeFormValue(value);
    QUrl link = report_destinations::newIssuePage();
    // The encoded pairs are pure ASCII, so the Latin-1 conversion loses nothing.
    link.setQuery(QString::fromLatin1(pairs.join('&')), QUrl::StrictMode);
    return link;
}

} // namespace report_links
