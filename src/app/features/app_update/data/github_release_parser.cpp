/*
 * Turns one release object into a RemoteVersionEntity. parse() first passes over drafts and tags
 * that are no version, and only then demands a page address and a date, so the order of the tests
 * decides whether a bad entry is skipped or raises ReleaseFeedError. The changelog is taken from
 * the Markdown body line by line: a heading opens the section and endsChangelog() closes it. Apart
 * from the compiled patterns nothing is kept between calls.
 */
#include "features/app_update/data/github_release_parser.h"

#include <QRegularExpression>

namespace {

using Json = nlohmann::ordered_json;

std::optional<QString> textAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    // A null or a value of another type counts as missing; get<std::string>() would throw on it.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

bool isTrue(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

QList<ReleaseAsset> assetsOf(const Json& release) {
    QList<ReleaseAsset> assets;
    const auto it = release.find("assets");
    if (it == release.end() || !it->is_array())
        return assets;
    for (const auto& item : *it) {
        if (!item.is_object())
            continue;
        const auto name = textAt(item, "name");
        const auto url = textAt(item, "browser_download_url");
        // An asset without a name or address can be neither chosen nor fetched, so it is left out
        // and the others are still read.
        if (!name || !url)
            continue;
        ReleaseAsset asset{*name, *url, 0, textAt(item, "digest")};
        if (const auto size = item.find("size"); size != item.end() && size->is_number()) {
            const double bytes = size->get<double>();
            // The range is tested while the number is still a double, because converting one
            // beyond qint64's maximum of about 9.22e18 is undefined. Negative and too large sizes
            // become 0, which AppUpdater treats as unknown.
            asset.size = bytes > 0 && bytes < 9.0e18 ? static_cast<qint64>(bytes) : 0;
        }
        assets << asset;
    }
    return assets;
}

// "#" one to six times and a blank: the heading's level, else 0.
int headingLevel(const QString& trimmed) {
    int level = 0;
    while (level < trimmed.size() && trimmed[level] == u'#')
        ++level;
    // The length is compared before the character is read, so "###" alone gives 0 without reading
    // past its end. "## New" gives 2, and seven signs give 0.
    if (level < 1 || level > 6 || level >= trimmed.size() || !trimmed[level].isSpace())
        return 0;
    return level;
}

bool endsChangelog(const QString& trimmed, int level) {
    static const QRegularExpression rule(QStringLiteral(R"(^(?:-{3,}|\*{3,}|_{3,})$)"));
    if (const int heading = headingLevel(trimmed)) {
        // In a level 2 changelog "## Fixes" ends the section and "### Fixes" belongs to it, while
        // "### Downloads" ends it despite its deeper level.
        if (heading <= level || trimmed.contains(QStringLiteral("download"), Qt::CaseInsensitive))
            return true;
    }
    return rule.match(trimmed).hasMatch() || trimmed.startsWith(QStringLiteral("<table"));
}

} // namespace

std::optional<RemoteVersionEntity> GithubReleaseParser::parse(const Json& release) {
    if (isTrue(release, "draft"))
        return std::nullopt;
    static const QRegularExpression tagPattern(
        QStringLiteral(R"(^v?(\d+\.\d+\.\d+)(?:[-.]([0-9A-Za-z.-]+))?(?:\+([0-9A-Za-z.-]+))?$)"));
    const QString tag = textAt(release, "tag_name").value_or(QString()).trimmed();
    const auto match = tagPattern.match(tag);
    if (!match.hasMatch())
        return std::nullopt;
    RemoteVersionEntity entity;
    entity.version = match.captured(1);
    const QString suffix = match.captured(2);
    entity.buildNumber = match.captured(3);
    entity.releaseTag = tag;
    entity.assets = assetsOf(release);
    // A suffix alone makes a pre-release, even where the feed's own flag is false. Only the exact
    // suffix "dev" selects the dev flavor.
    entity.preRelease = !suffix.isEmpty() || isTrue(release, "prerelease");
    entity.flavor = suffix == QStringLiteral("dev") ? Environment::dev : Environment::prod;
    const auto url = textAt(release, "html_url");
    const auto published = textAt(release, "published_at");
    if (!url || !published)
        throw ReleaseFeedError("release " + tag.toStdString() + " has no page address or publication date");
    entity.url = *url;
    entity.publishedAt = QDateTime::fromString(*published, Qt::ISODateWithMs);
    if (!entity.publishedAt.isValid())
        throw ReleaseFeedError("release " + tag.toStdString() + " has an unreadable publication date");
    entity.changelog = changelog(textAt(release, "body").value_or(QString()));
    return entity;
}

std::optional<QString> GithubReleaseParser::changelog(const QString& body) {
    static const QRegularExpression comments(QStringLiteral("<!--.*?-->"),
                                             QRegularExpression::DotMatchesEverythingOption);
    // Possessive runs: a heading followed by a long run of blanks and then anything else would otherwise try every
    // way of sharing the blanks among the runs.
    static const QRegularExpression heading(
        QStringLiteral(
            R"(^(#{1,6})\s*+(?:change\s*+-?\s*+logs?|changes|what'?s\s++new|highlights?|تغییرات)\s*+:?\s*+#*+\s*+$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Comments go before the text is split, since one may span several lines and may contain a
    // heading that must not open the section.
    text.remove(comments);
    const QStringList lines = text.split(u'\n');
    qsizetype start = -1;
    int level = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto match = heading.match(lines[i].trimmed());
        if (match.hasMatch()) {
            start = i + 1;
            level = static_cast<int>(match.capturedLength(1));
            break;
        }
    }
    if (start < 0)
        return std::nullopt;
    QStringList section;
    for (qsizetype i = start; i < lines.size() && !endsChangelog(lines[i].trimmed(), level); ++i)
        section << lines[i];
    const QString joined = section.join(u'\n').trimmed();
    // A heading with nothing but blank lines under it counts as no changelog.
    if (joined.isEmpty())
        return std::nullopt;
    if (joined.size() <= changelogLimit)
        return joined;
    // Searches backwards from the limit so that whole lines are kept: with the last line break at
    // 3950, 3950 characters stay. Without a break the text is cut at 4000. The ending adds three
    // characters after the cut, so the result can be slightly longer than the limit.
    const qsizetype lineEnd = joined.lastIndexOf(u'\n', changelogLimit);
    const QString cut = lineEnd > 0 ? joined.left(lineEnd) : joined.left(changelogLimit);
    QString trimmedEnd = cut;
    while (!trimmedEnd.isEmpty() && trimmedEnd.back().isSpace())
        trimmedEnd.chop(1);
    return trimmedEnd + QStringLiteral("\n\n…");
}
