/*
 * Decides where a navigation ends up, given the introduction, the profiles and any incoming link.
 * appRedirect first gets the link from takeLink, then applies its rules in order and returns at
 * the first that fits; isImport separates links to hand to the import from links that name a
 * place. The pending link is shared with the caller and is used up by being taken.
 */
#include "core/router/app_router/app_redirect.h"

#include "core/utils/link_parsers.h"

#include <QUrl>

#include <utility>

namespace {

const QString homeLocation = QStringLiteral("/home");

// A link that adds a profile: the host "import", or another client's import link, which names its subscription in
// a query whatever its host ("clash://install-config?url=…", "sing-box://import-remote-profile?url=…"). Links
// without a host name places in the client.
bool isImport(const QString& link) {
    const QUrl url(link);
    if (url.host() == u"import")
        return true;
    return !url.host().isEmpty() && LinkParser::isForeignScheme(url.scheme()) && LinkParser::deep(link);
}

} // namespace

bool isInAppLink(const QString& text) {
    const QString trimmed = text.trimmed();
    const qsizetype colon = trimmed.indexOf(u':');
    if (colon <= 0 || trimmed.mid(colon, 4) != u":///")
        return false;
    if (!deepLinkSchemes.contains(trimmed.left(colon).toLower()))
        return false;
    const QUrl url(trimmed);
    return url.isValid() && url.host().isEmpty() && url.path().size() > 1;
}

std::optional<QString> takeLink(const platform::RouteState& state, QString& pendingLink) {
    if (deepLinkSchemes.contains(state.location.scheme))
        return state.location.text;
    // Emptying it here keeps a later redirect from following the same link again. A location with
    // a link scheme returns earlier and leaves the pending link alone.
    if (!pendingLink.isEmpty())
        return std::exchange(pendingLink, QString());
    return state.location.queryValue(QStringLiteral("url"));
}

RedirectDecision appRedirect(const platform::RouteState& state, bool introCompleted,
                             std::optional<bool> hasAnyProfile, QString& pendingLink) {
    const auto link = takeLink(state, pendingLink);
    if (!introCompleted) {
        if (!link)
            return {QStringLiteral("/intro"), std::nullopt};
        // The pending link may already be emptied, so the location carries the link from here on:
        // the next run at "/intro" finds it in "url" and builds the same location again.
        return {platform::RouteLocation::build(QStringLiteral("/intro"), {{QStringLiteral("url"), *link}}),
                std::nullopt};
    }
    if (state.matchedLocation == u"/intro" || (link && isImport(*link))) {
        if (link && isImport(*link))
            return {homeLocation, *link};
        return {homeLocation, std::nullopt};
    }
    if (!link) {
        // Only a known false redirects; an empty optional does not equal false, so an unknown
        // profile state leaves the location as it is.
        if (state.matchedLocation.contains(QStringLiteral("chain-options")) && hasAnyProfile == false)
            return {QStringLiteral("/settings"), std::nullopt};
        return {};
    }
    const QUrl url(*link);
    auto target = url.path(QUrl::FullyEncoded);
    if (target.isEmpty())
        target = QStringLiteral("/");
    if (url.hasQuery())
        target += u'?' + url.query(QUrl::FullyEncoded);
    return {target, std::nullopt};
}
