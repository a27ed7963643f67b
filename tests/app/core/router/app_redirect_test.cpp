/*
 * Checks the routing decision made from the current location, the introduction's completion, the
 * presence of profiles and a pending link. appRedirect() answers with a location to go to, a link
 * to import, both or neither, and it empties the pending link when it uses it. While the
 * introduction is open, the link travels inside that page's location, and a later call takes it
 * back out. The last test covers isInAppLink(), which tells links to a place in the client from
 * subscriptions.
 */
#include "core/router/app_router/app_redirect.h"

#include <gtest/gtest.h>

using platform::RouteLocation;
using platform::RouteState;

namespace {

// Builds the state for a location given as text. The text must be one that RouteLocation can
// parse, as the result is used without a check.
RouteState stateAt(const QString& text) {
    const auto location = *RouteLocation::parse(text);
    return RouteState{location, {}, {}, location.normalizedPath(), {}, {}};
}

TEST(AppRedirect, appliesTheRulesInOrder) {
    const struct {
        const char* location;
        bool introCompleted;
        // Empty means not known yet, and then the location stays; only a definite false redirects.
        std::optional<bool> hasAnyProfile;
        const char* pending;
        // Empty means that the location stays as it is.
        std::optional<QString> expected;
        bool imports;
    } cases[] = {
        {"/home", false, true, "", QStringLiteral("/intro"), false},
        {"/settings", false, true, "quillmarsh://import/x?y=1", QStringLiteral("/intro?url=quillmarsh%3A%2F%2Fimport%2Fx%3Fy%3D1"), false},
        {"/intro", true, true, "", QStringLiteral("/home"), false},
        {"/intro?url=korvane%3A%2F%2Fsettings%2Fgeneral", true, true, "", QStringLiteral("/home"), false},
        {"/home", true, true, "korvane://import/abc", QStringLiteral("/home"), true},
        {"/settings/chain-options", true, false, "", QStringLiteral("/settings"), false},
        {"/settings/chain-options", true, std::nullopt, "", std::nullopt, false},
        {"/settings/chain-options", true, true, "", std::nullopt, false},
        {"/home", true, true, "clash://any/settings/routing-options?routeRule=x#frag",
         QStringLiteral("/settings/routing-options?routeRule=x"), false},
        {"/home", true, true, "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // A variable of its own, because appRedirect() changes the pending link it is given.
        QString pending = QString::fromUtf8(c.pending);
        const auto decision = appRedirect(stateAt(QString::fromUtf8(c.location)), c.introCompleted, c.hasAnyProfile,
                                          pending);
        EXPECT_EQ(decision.location, c.expected) << c.location << " " << c.pending;
        EXPECT_EQ(decision.importLink.has_value(), c.imports) << c.location;
        EXPECT_TRUE(pending.isEmpty());
    }
}

// Other clients' import links name their subscription in a query, under a host of their own: each is an import,
// whether it arrives as the pending link, as the location itself or back from the introduction.
TEST(AppRedirect, otherClientsImportLinksInTheirQueryFormImport) {
    const QString links[] = {
        QStringLiteral("clash://install-config?url=https%3A%2F%2Fs.test%2Fc&name=Work"),
        QStringLiteral("clashmeta://install-config?url=https%3A%2F%2Fs.test%2Fc"),
        QStringLiteral("sing-box://import-remote-profile?url=https%3A%2F%2Fs.test%2Fs#Home"),
        QStringLiteral("v2ray://install-sub?url=https%3A%2F%2Fs.test%2Fv"),
        QStringLiteral("v2rayn://install-sub?url=https%3A%2F%2Fs.test%2Fv&name=A%20B"),
        QStringLiteral("V2RAYNG://install-config?url=https%3A%2F%2Fs.test%2Fv"),
    };
    for (const QString& link : links) {
        QString pending = link;
        EXPECT_EQ(appRedirect(stateAt(QStringLiteral("/settings")), true, true, pending),
                  (RedirectDecision{QStringLiteral("/home"), link}))
            << link.toStdString();
        // The link is the location this time, so the pending one is empty.
        QString none;
        EXPECT_EQ(appRedirect(stateAt(link), true, true, none), (RedirectDecision{QStringLiteral("/home"), link}))
            << link.toStdString();
        // The first call above has emptied pending, so it is filled again for the way through the
        // introduction.
        pending = link;
        const auto gated = appRedirect(stateAt(QStringLiteral("/home")), false, true, pending);
        ASSERT_TRUE(gated.location);
        // By now the link exists only in the location of the introduction, so the import must come
        // from there.
        EXPECT_EQ(appRedirect(stateAt(*gated.location), true, true, pending), (RedirectDecision{QStringLiteral("/home"), link}))
            << link.toStdString();
    }
    // Without a subscription to read they stay what they were: a place in the client, here none.
    QString pending = QStringLiteral("clash://install-config?name=x");
    // Only the import is compared; where such a link leads is left open here.
    EXPECT_EQ(appRedirect(stateAt(QStringLiteral("/settings")), true, true, pending).importLink, std::nullopt);
    // The client's own schemes keep their rule: only the host "import" imports.
    pending = QStringLiteral("korvane://install-config?url=https%3A%2F%2Fs.test%2Fc");
    EXPECT_EQ(appRedirect(stateAt(QStringLiteral("/settings")), true, true, pending).importLink, std::nullopt);
}

// Unencoded, the "&" would end the url parameter at "a=1" and the "#" would start a fragment, so
// the link would come back cut short.
TEST(AppRedirect, aLinkWithAmpersandAndHashSurvivesTheIntroduction) {
    const QString link = QStringLiteral("korvane://import/https://h.test/s?a=1&b=2#My Name");
    QString pending = link;
    const auto gated = appRedirect(stateAt(QStringLiteral("/home")), false, true, pending);
    ASSERT_TRUE(gated.location);
    EXPECT_TRUE(pending.isEmpty());
    // The location of the introduction carries it; after completion the next run takes it back whole.
    const auto done = appRedirect(stateAt(*gated.location), true, true, pending);
    EXPECT_EQ(done, (RedirectDecision{QStringLiteral("/home"), link}));
    // Taken once: the next run without a new link sees none.
    EXPECT_EQ(appRedirect(stateAt(QStringLiteral("/home")), true, true, pending), RedirectDecision{});
}

TEST(AppRedirect, theLongestLinkTheProgramTakesSurvivesTheIntroduction) {
    // 64 KiB of UTF-8, every byte of which the introduction's location carries percent-encoded.
    const QString head = QStringLiteral("korvane://import/https://h.test/s#");
    // U+2713 is one QChar but three bytes in UTF-8, so the bytes left after the head are divided
    // by three. The head has 34 ASCII characters: 65536 - 34 = 65502 bytes, which makes 21834
    // characters.
    const QString link = head + QString((64 * 1024 - head.size()) / 3, QChar(0x2713));
    // The division may leave up to two bytes unused, and the remainder accounts for them. With
    // this head it is 0 and the link is exactly 65536 bytes long.
    ASSERT_EQ(link.toUtf8().size(), 64 * 1024 - (64 * 1024 - head.size()) % 3);
    QString pending = link;
    const auto gated = appRedirect(stateAt(QStringLiteral("/home")), false, true, pending);
    ASSERT_TRUE(gated.location);
    // Percent-encoding turns each byte into three characters, so the location is about three times
    // as long as the link; the parser must accept that length or the link would be lost.
    ASSERT_TRUE(RouteLocation::parse(*gated.location)) << gated.location->size();
    const auto done = appRedirect(stateAt(*gated.location), true, true, pending);
    EXPECT_EQ(done, (RedirectDecision{QStringLiteral("/home"), link}));
}

// When both are links, the location wins and the pending one must stay untouched, so that a
// following run can still act on it.
TEST(AppRedirect, aLinkAsTheLocationIsTakenAndThePendingOneKept) {
    QString pending = QStringLiteral("korvane://settings/general");
    const auto decision = appRedirect(stateAt(QStringLiteral("sing-box://import/abc")), true, true, pending);
    EXPECT_EQ(decision, (RedirectDecision{QStringLiteral("/home"), QStringLiteral("sing-box://import/abc")}));
    EXPECT_EQ(pending, QStringLiteral("korvane://settings/general"));
}

} // namespace

// What a paste hands to the router instead of the import: links naming a place in the client.
TEST(AppRedirect, aLinkToAPlaceInTheClientIsToldFromASubscription) {
    const struct {
        const char* text;
        bool inApp;
    } cases[] = {
        {"korvane:///settings/routing-options?routeRule=eyJ9", true},
        {"  quillmarsh:///settings/dns-options \n", true},
        {"CLASH:///settings", true},
        {"korvane://import/https://example.com/sub", false},
        {"korvane://install-config?url=https%3A%2F%2Fe.com", false},
        {"korvane:///", false},
        {"https:///settings", false},
        {"korvane:/settings", false},
        {"/settings/dns-options", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isInAppLink(QString::fromUtf8(c.text)), c.inApp) << c.text;
}
