#pragma once

#include "router/route.h"

#include <QStringList>

#include <optional>

// The link schemes the client answers to, in order.
inline const QStringList deepLinkSchemes{QStringLiteral("quillmarsh"), QStringLiteral("korvane"), QStringLiteral("v2ray"),
                                         QStringLiteral("v2rayn"),     QStringLiteral("v2rayng"), QStringLiteral("clash"),
                                         QStringLiteral("clashmeta"),  QStringLiteral("sing-box")};

// What the top-level redirect decided: a new location (none keeps it) and a link to hand to the import after the
// current frame.
struct RedirectDecision {
    std::optional<QString> location;
    std::optional<QString> importLink;
    bool operator==(const RedirectDecision&) const = default;
};

// Whether a text (pasted, say) is a link naming a place in the client rather than a subscription: one of the link
// schemes, an empty host and a path ("korvane:///settings/routing-options?routeRule=…", a shared route rule).
bool isInAppLink(const QString& text);

// The incoming link of a location: the location itself when its scheme is a link scheme, else the pending link
// (which is emptied), else the decoded query parameter "url".
std::optional<QString> takeLink(const platform::RouteState& state, QString& pendingLink);

// The six ordered rules: introduction gate (the link travels percent-encoded in "/intro?url="), the return from the
// introduction, import links, the chain-options guard, and links naming an in-app location.
RedirectDecision appRedirect(const platform::RouteState& state, bool introCompleted,
                             std::optional<bool> hasAnyProfile, QString& pendingLink);
