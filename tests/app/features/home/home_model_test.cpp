/*
 * Checks the functions that turn a connection state into what home shows: the look, what a tap
 * does, the texts, the connect button's measures and the status card's content. States and server
 * records are made by hand and passed straight in, with no page or widget. The expected texts come
 * from the real English translations, which the tests that need them build first.
 */
#include "core/localization/app_locale.h"
#include "features/home/model/connect_button_geometry.h"
#include "features/home/model/orvik_look.h"
#include "features/home/model/status_card_content.h"
#include "gen/translations.h"
#include "task_probe.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using State = ConnectionState;

// Building the texts is asynchronous, so the event loop runs until the probe is done. EXPECT_TRUE
// is used because ASSERT_TRUE cannot stand in a function that returns a value.
std::shared_ptr<const Translations> english() {
    const auto built = testsupport::probe(AppLocale(AppLocale::en).build());
    EXPECT_TRUE(testsupport::waitUntil([&] { return built->done; }));
    return *built->value;
}

// Serves both ways a failure can arrive: inside Disconnected and as the exception of an error
// state.
ConnectionFailure someFailure() {
    return ConnectionFailure(UnexpectedConnectionFailure());
}

platform::Error errorOf(std::exception_ptr error) {
    return platform::Error{std::move(error), {}};
}

TEST(OrvikLook, followsTheConnectionStateFirstMatchWins) {
    struct Case {
        State state;
        OrvikLook look;
        FaceTap tap;
    };
    // Disconnected gives two looks, failed with a failure and disconnected without one, yet a tap
    // connects in both. Plain loading and Disconnecting take no tap at all.
    const Case cases[] = {
        {State::loading(), OrvikLook::loading, FaceTap::none},
        {State::data(Disconnected{}), OrvikLook::disconnected, FaceTap::connect},
        {State::data(Disconnected{someFailure()}), OrvikLook::failed, FaceTap::connect},
        {State::data(Connecting{}), OrvikLook::connecting, FaceTap::toggle},
        {State::data(Waiting{}), OrvikLook::waiting, FaceTap::toggle},
        {State::data(NoAvailableProxies{}), OrvikLook::noProxies, FaceTap::toggle},
        {State::data(Connected{}), OrvikLook::connected, FaceTap::toggle},
        {State::data(HotReloading{}), OrvikLook::hotReloading, FaceTap::toggle},
        {State::data(Disconnecting{}), OrvikLook::disconnecting, FaceTap::none},
        // A loading state that still carries Connected keeps the look but cannot be tapped.
        {State::reloading(State::data(Connected{})), OrvikLook::connected, FaceTap::none},
        {State::error(errorOf(std::make_exception_ptr(std::runtime_error("boom")))), OrvikLook::failed,
         FaceTap::connect},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orvikLookOf(c.state), c.look) << c.state.toString().toStdString();
        EXPECT_EQ(faceTapOf(c.state), c.tap) << c.state.toString().toStdString();
    }
    // Busy and dark are separate questions: hot reloading is busy but not dark.
    EXPECT_TRUE(isBusy(OrvikLook::hotReloading));
    EXPECT_FALSE(isBusy(OrvikLook::connected));
    EXPECT_FALSE(isDark(OrvikLook::hotReloading));
    EXPECT_TRUE(isDark(OrvikLook::failed));
}

TEST(OrvikLook, statusTextsHintsAndTheFailureBehindTheHint) {
    const auto t = english();
    EXPECT_EQ(statusTextOf(OrvikLook::disconnected, *t), QStringLiteral("Off"));
    EXPECT_EQ(hintOf(OrvikLook::disconnected, *t), QStringLiteral("Tap to turn protection on"));
    EXPECT_EQ(statusTextOf(OrvikLook::connected, *t), QStringLiteral("Protected"));
    // Connected has no hint at all, while loading below has a status text that is empty.
    EXPECT_EQ(hintOf(OrvikLook::connected, *t), std::nullopt);
    EXPECT_EQ(statusTextOf(OrvikLook::failed, *t), QStringLiteral("Couldn't connect"));
    EXPECT_EQ(hintOf(OrvikLook::failed, *t), QStringLiteral("Tap to try again"));
    EXPECT_EQ(statusTextOf(OrvikLook::loading, *t), QString());
    EXPECT_EQ(statusTextOf(OrvikLook::waiting, *t), QStringLiteral("Searching for freedom…"));

    EXPECT_TRUE(buttonFailureOf(State::data(Disconnected{someFailure()})));
    EXPECT_FALSE(buttonFailureOf(State::data(Disconnected{})));
    // An error that is no connection failure has no details.
    EXPECT_FALSE(buttonFailureOf(State::error(errorOf(std::make_exception_ptr(std::runtime_error("x"))))));
    // The same failure is found when it is the exception of an error state, not only inside
    // Disconnected.
    EXPECT_TRUE(buttonFailureOf(State::error(errorOf(std::make_exception_ptr(someFailure())))));
}

TEST(ConnectButton, diameterByWidthAndTheRaysGeometry) {
    // The width of 420 already belongs to the larger button.
    EXPECT_EQ(buttonDiameterFor(419), 180);
    EXPECT_EQ(buttonDiameterFor(420), 200);
    // The square just holds the rays: half of 420 is their outer radius of 210.
    EXPECT_DOUBLE_EQ(connect_button::squareSide(200), 420);
    const double inner = connect_button::raysInner(200);
    const double outer = connect_button::raysOuter(200);
    // The rays begin 4 outside the button's own radius of 100.
    EXPECT_DOUBLE_EQ(inner, 104);
    EXPECT_DOUBLE_EQ(outer, 210);
    const auto stops = connect_button::rayStops(inner, outer);
    // Stops are fractions of the outer radius measured from the centre, not from the ring's inner
    // edge: about 0.495, 0.514 and 0.722. The third lies 45 % of the way across the ring, at 104 +
    // 0.45 * 106 = 151.7.
    EXPECT_NEAR(stops[0].position, 104.0 / 210, 1e-12);
    EXPECT_NEAR(stops[1].position, 108.0 / 210, 1e-12);
    EXPECT_NEAR(stops[2].position, (104 + 0.45 * 106) / 210, 1e-12);
    EXPECT_DOUBLE_EQ(stops[1].opacity, 0.38);
    // Ray 8 stands a quarter turn from the start, as eight of 32 evenly spaced rays do.
    EXPECT_NEAR(connect_button::rayStart(8), std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(connect_button::raySweep, 3 * std::numbers::pi / 180, 1e-12);
    EXPECT_DOUBLE_EQ(connect_button::glowStrength(0), 0.55);
    EXPECT_DOUBLE_EQ(connect_button::glowStrength(1), 1.0);
    // The pulse peaks at 2600 ms, and 1300 ms before or after the peak it is at half.
    EXPECT_DOUBLE_EQ(connect_button::pulseAt(1300), 0.5);
    EXPECT_DOUBLE_EQ(connect_button::pulseAt(3900), 0.5);
    EXPECT_DOUBLE_EQ(connect_button::pulseAt(2600), 1.0);
}

// The mutable_ipinfo calls all edit one nested message, which the first of them creates.
kcore::OutboundInfo server(const char* tag, const char* ip, bool fromCache, const char* country) {
    kcore::OutboundInfo info;
    info.set_tag(tag);
    info.mutable_ipinfo()->set_ip(ip);
    info.mutable_ipinfo()->set_from_cache(fromCache);
    info.mutable_ipinfo()->set_country_code(country);
    return info;
}

TEST(StatusCardContent, titleAndSubtitlePrecedence) {
    const auto t = english();
    const auto card = [](kcore::OutboundInfo info) {
        ActiveProxyCardData data;
        data.server = std::move(info);
        return std::optional(data);
    };
    // The card is given a server with a usable country, and still shows the profile's name and no
    // code, because the look is disconnected.
    auto content = statusCardContentOf(OrvikLook::disconnected, card(server("s", "1.2.3.4", false, "DE")),
                                       QStringLiteral("Home wifi"), *t);
    EXPECT_EQ(content.title, QStringLiteral("Home wifi"));
    EXPECT_EQ(content.subtitle, QStringLiteral("not connected"));
    EXPECT_EQ(content.countryCode, std::nullopt);
    // With neither a server nor a profile name the title falls back to a general word.
    content = statusCardContentOf(OrvikLook::disconnected, std::nullopt, std::nullopt, *t);
    EXPECT_EQ(content.title, QStringLiteral("Location"));

    content = statusCardContentOf(OrvikLook::connected, card(server("Berlin 1 § 2", "1.2.3.4", false, "de")),
                                  QStringLiteral("p"), *t);
    // The lower-case code still finds the country's name, but is handed on below unchanged.
    EXPECT_EQ(content.title, QStringLiteral("Germany"));
    // The two middle parts of the address are masked. The characters U+2066 and U+2069 isolate it
    // as left-to-right text, so its parts keep their order inside a right-to-left sentence.
    EXPECT_EQ(content.subtitle, QChar(0x2066) + QStringLiteral("1.*.*.4") + QChar(0x2069) + QStringLiteral(" · secure channel"));
    EXPECT_EQ(content.countryCode, QStringLiteral("de"));

    // From the cache: checking, the server's name and no code (a plain disc).
    content = statusCardContentOf(OrvikLook::connected, card(server("Berlin 1 § 2", "1.2.3.4", true, "DE")),
                                  QStringLiteral("p"), *t);
    // The tag is cut before the "§", so "Berlin 1 § 2" gives "Berlin 1".
    EXPECT_EQ(content.title, QStringLiteral("Berlin 1"));
    EXPECT_EQ(content.subtitle, QStringLiteral("Checking IP…"));
    EXPECT_EQ(content.countryCode, std::nullopt);

    // An empty code: the server's name, and a flag view with the placeholder.
    content = statusCardContentOf(OrvikLook::hotReloading, card(server("Oslo", "1.2.3.4", false, "")), std::nullopt, *t);
    EXPECT_EQ(content.title, QStringLiteral("Oslo"));
    EXPECT_EQ(content.countryCode, QString());

    // A code the table does not know is shown as it came.
    content = statusCardContentOf(OrvikLook::connected, card(server("x", "1.2.3.4", false, "xk")), std::nullopt, *t);
    EXPECT_EQ(content.title, QStringLiteral("xk"));

    // Both ends of the range are tried: 0 and 65000 give no pill, 1 and 64999 do.
    for (const auto& [delay, shown] : {std::pair{0, false}, std::pair{1, true}, std::pair{64999, true},
                                       std::pair{65000, false}}) {
        EXPECT_EQ(delayPillOf(OrvikLook::connected, delay).has_value(), shown) << delay;
    }
    // A delay of 100 is within the range, so it is the look that withholds the pill here.
    EXPECT_FALSE(delayPillOf(OrvikLook::connecting, 100));
}

} // namespace
