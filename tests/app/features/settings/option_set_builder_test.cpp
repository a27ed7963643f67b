/*
 * Checks the combined option set that is built from the individual settings, and the step that
 * lays a profile's JSON override over it. Most tests seed the store, read the set once and compare
 * fields, so anything stored has to be in place before that read. One test keeps a listener
 * attached instead, to see which changes cause a rebuild. The override table takes the set as it
 * was before and compares it with the repository's result, or expects a typed failure.
 */
#include "features/settings/data/config_option_data_providers.h"
#include "options_test_support.h"
#include "stored_text.h"

namespace {

using testsupport::storedText;

using optionstest::OptionsFixture;
using C = ConfigOptions;

// The single stored mode fans out into three flags. Plain "proxy" raises none of them, and router
// mode stays off in all three rows.
TEST(OptionSetBuilder, ServiceModeSetsTheThreeFlags) {
    struct Case {
        const char* stored;
        bool tun, router, systemProxy;
    };
    for (const auto& c : {Case{"vpn", true, false, false}, Case{"system-proxy", false, false, true},
                          Case{"proxy", false, false, false}}) {
        OptionsFixture f({{"service-mode", storedText(c.stored)}});
        const auto set = f.container->read(C::singboxConfigOptions);
        EXPECT_EQ(set.enableTun, c.tun) << c.stored;
        EXPECT_EQ(set.routerMode, c.router) << c.stored;
        EXPECT_EQ(set.setSystemProxy, c.systemProxy) << c.stored;
    }
}

// A trace session is carried only if an end time is stored, the current level is trace, and the
// level before it is a known one other than trace. Each row after the first breaks one of these:
// "loud" is no level, and a session begun at trace has nothing to return to.
TEST(OptionSetBuilder, TraceSessionRule) {
    struct Case {
        const char* name;
        const char* level;
        bool session;
        const char* before;
        bool carried;
    };
    const Case cases[] = {
        {"traceWithSessionFromInfo", "trace", true, "info", true},
        {"traceWithoutSession", "trace", false, "info", false},
        {"debugWithSession", "debug", true, "info", false},
        {"sessionStartedAtTrace", "trace", true, "trace", false},
        {"unknownLevelBefore", "trace", true, "loud", false},
    };
    for (const auto& c : cases) {
        QMap<QString, StoredValue> stored{{"log-level", storedText(c.level)},
                                          {"trace-session-level-before", storedText(c.before)}};
        OptionsFixture f(stored);
        const QDateTime end = f.clock.now().addSecs(300);
        // The coroutine takes the store and text as parameters because those are copied into its
        // frame, whereas captures would live only as long as the lambda object. Milliseconds are
        // kept in the text so that the end time compares equal later.
        if (c.session)
            OptionsFixture::run([](std::shared_ptr<MemoryKeyValueStore> s, QString t) -> QCoro::Task<void> {
                co_await s->set(QStringLiteral("trace-session-until"), t);
            }(f.store, end.toString(Qt::ISODateWithMs)));
        const auto set = f.container->read(C::singboxConfigOptions);
        if (c.carried) {
            ASSERT_TRUE(set.logLevelUntil) << c.name;
            EXPECT_EQ(*set.logLevelUntil, end.toUTC()) << c.name;
            // QDateTime equality compares instants whatever the time zone, so UTC needs its own
            // check.
            EXPECT_EQ(set.logLevelUntil->timeSpec(), Qt::UTC) << c.name;
            EXPECT_EQ(set.logLevelAfter, LogLevel::info) << c.name;
        } else {
            EXPECT_FALSE(set.logLevelUntil) << c.name;
            EXPECT_FALSE(set.logLevelAfter) << c.name;
        }
    }
}

// A hop's mode can combine two settings: warp with the amneziaWg tunnel becomes "warp_awg". The
// stored chain status "unblocker" is not passed on and comes out as off. The custom endpoint and
// port 2408 belong to the unblocker alone; the extra-security hop keeps the profile endpoint, an
// empty address and port 0.
TEST(OptionSetBuilder, HopsAndTuning) {
    OptionsFixture f({{"extra-security-mode", storedText("warp")},
                      {"extra-security-warp-tunnel", storedText("amneziaWg")},
                      {"unblocker-mode", storedText("psiphon")},
                      {"unblocker-warp-endpoint", storedText("custom")},
                      {"unblocker-warp-port", StoredValue(qint64{2408})},
                      {"chain-status", storedText("unblocker")}});
    auto& c = *f.container;
    auto set = c.read(C::singboxConfigOptions);
    EXPECT_EQ(set.extraSecurity.mode, QStringLiteral("warp_awg"));
    EXPECT_EQ(set.unblocker.mode, QStringLiteral("psiphon"));
    EXPECT_EQ(set.chainStatus, ChainStatus::off);
    EXPECT_EQ(set.extraSecurity.warp.endpoint, WarpEndpointSource::profile);
    EXPECT_EQ(set.extraSecurity.warp.cleanIp, QString());
    EXPECT_EQ(set.extraSecurity.warp.cleanPort, 0);
    EXPECT_EQ(set.unblocker.warp.cleanPort, 2408);
    EXPECT_FALSE(set.unblocker.warp.masque);

    // Masque settings are left out of the set until one is given. The earlier set is a copy, so it
    // has to be read again to show the change.
    OptionsFixture::run(c.notifier(C::unblockerWarpMasque).update(SingboxWarpMasqueOption{.vhttp = QStringLiteral("h2")}));
    set = c.read(C::singboxConfigOptions);
    ASSERT_TRUE(set.unblocker.warp.masque);
    EXPECT_EQ(set.unblocker.warp.masque->vhttp, QStringLiteral("h2"));
}

TEST(OptionSetBuilder, RebuildsWhenAFollowedOptionChanges) {
    OptionsFixture f;
    auto& c = *f.container;
    // Declared before the subscription, whose callback refers to it, so that it is destroyed
    // later.
    QList<qint64> seen;
    auto subscription = c.listen(C::singboxConfigOptions,
                                 [&](const SingboxConfigOption& set) { seen.append(set.mixedPort); },
                                 {.fireImmediately = true});
    OptionsFixture::run(c.notifier(C::mixedPort).update(2080));
    OptionsFixture::run(c.notifier(C::uploadTestSize).update(5)); // not part of the set
    // The first entry comes from the immediate call and the second from the port change. A third
    // would mean that an option outside the set had triggered a rebuild.
    EXPECT_EQ(seen, (QList<qint64>{12334, 2080}));
}

TEST(OptionSetBuilder, CarriesTheRouteRules) {
    OptionsFixture f({{"region", storedText("ir")}});
    const auto set = f.container->read(C::singboxConfigOptions);
    // A reference into set, which therefore has to stay a named variable while the rules are read.
    const auto& rules = (*set.routeRule)["rules"];
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0]["name"], "builtin:bypassLan");
    EXPECT_EQ(rules[3]["name"], "builtin:bypassRegion");
    // The list order equals the rule's index, counted from zero.
    EXPECT_EQ(rules[3]["list_order"], 3);
}

struct OverrideCase {
    const char* name;
    const char* overrideText;
    bool fails;
    // Left empty in rows that fail. Calling an empty std::function throws, so the test must return
    // before reaching it.
    std::function<void(const SingboxConfigOption& before, const SingboxConfigOption& after)> check;
};

class FullOptionsOverrided : public ::testing::TestWithParam<OverrideCase> {};

// TLS padding is stored as on beforehand, so that a row overriding only part of the TLS options
// can show that the rest survives.
TEST_P(FullOptionsOverrided, AppliesTheProfileOverride) {
    OptionsFixture f({{"enable-tls-padding", StoredValue(true)}});
    const auto repository = f.container->read(configOptionRepositoryProvider);
    const auto before = f.container->read(C::singboxConfigOptions);
    const auto result = repository->fullOptionsOverrided(QString::fromUtf8(GetParam().overrideText));
    if (GetParam().fails) {
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().is<ConfigOptionUnexpectedFailure>());
        EXPECT_TRUE(result.error().toString().startsWith(QStringLiteral("ConfigOptionFailure.unexpected(error: ")));
        return;
    }
    ASSERT_TRUE(result) << result.error().toString().toStdString();
    GetParam().check(before, *result);
}

// Text without an opening brace counts as no override and returns the set unchanged, even when it
// looks like a setting. Once a brace appears the text must parse to an object, which is why the
// array holding an object fails. A wrong value type, an unknown word or nesting that is too deep
// fails the whole override. Lists are replaced, not appended to.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullOptionsOverrided,
    ::testing::Values(
        OverrideCase{"NoBrace", "", false,
                     [](const auto& before, const auto& after) { EXPECT_EQ(after, before); }},
        OverrideCase{"TextWithoutBrace", "keep-top: 3", false,
                     [](const auto& before, const auto& after) { EXPECT_EQ(after, before); }},
        OverrideCase{"LogLevel", R"({"log-level":"debug"})", false,
                     [](const auto&, const auto& after) { EXPECT_EQ(after.logLevel, LogLevel::debug); }},
        OverrideCase{"PartialTlsTricks", R"({"tls-tricks":{"enable-fragment":true}})", false,
                     [](const auto& before, const auto& after) {
                         // Comparing the whole group with one field altered proves that nested
                         // objects are merged and not rebuilt from defaults.
                         auto expected = before.tlsTricks;
                         expected.enableFragment = true;
                         EXPECT_EQ(after.tlsTricks, expected);
                         EXPECT_TRUE(after.tlsTricks.enablePadding);
                     }},
        OverrideCase{"ChainStatusForcedOff", R"({"chain-status":"extra_security","keep-top":5})", false,
                     [](const auto&, const auto& after) {
                         // The override cannot turn the chain on, while keep-top from the same
                         // text still applies, so only that one field is held back.
                         EXPECT_EQ(after.chainStatus, ChainStatus::off);
                         EXPECT_EQ(after.keepTop, 5);
                     }},
        OverrideCase{"ListReplaced", R"({"keep-tags":["a"]})", false,
                     [](const auto&, const auto& after) { EXPECT_EQ(after.keepTags, QStringList{"a"}); }},
        OverrideCase{"InvalidJson", "{not json", true, {}},
        OverrideCase{"NotAnObject", R"([{"a":1}])", true, {}},
        OverrideCase{"WrongKind", R"({"mtu":"big"})", true, {}},
        OverrideCase{"UnknownWord", R"({"ipv6-mode":"always"})", true, {}},
        OverrideCase{"TooDeep", "{\"a\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
                     true, {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
