/*
 * Runs the whole home page on the fixture's connection, proxy and stats sources and checks what
 * the user would see: look, texts, light, rays, card and menu. The active profile is fixed when
 * the fixture is built, and dialogs are replaced by a counter. A test calls mount, without which
 * page is null, then pushes states with setStatus or data with send and reads the page back. What
 * follows a push at once is read directly; animations, resizes and coroutines are waited for.
 */
#include "core/preferences/preferences.h"
#include "core/router/dialog/dialog_notifier.h"
#include "features/home/widget/home_page.h"
#include "features/home/widget/orvik_connection_button.h"
#include "features/home/widget/status_card.h"
#include "features/proxy/widget/active_proxy_delay_indicator.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "proxy_fixture.h"
#include "screenshots.h"
#include "task_probe.h"
#include "wait.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Stands in for the real dialogs and counts the calls, so a test can tell that the explanation was
// asked for without a window opening.
class RecordingDialogs final : public DialogNotifier {
public:
    QCoro::Task<void> showNoActiveProfile() override {
        ++noActiveProfile;
        // Makes the function a coroutine, so the caller gets a task that finishes without waiting
        // for anything.
        co_return;
    }
    int noActiveProfile = 0;
};

// Returns an optional because that is the value type of the active profile provider; the id is the
// same for any name.
std::optional<ProfileEntity> profileNamed(const char* name) {
    LocalProfileEntity local;
    local.id = QStringLiteral("p1");
    local.active = true;
    local.name = QString::fromUtf8(name);
    return ProfileEntity(local);
}

class HomeScreen : public ::testing::Test, protected proxytest::ProxyFixture {
protected:
    // The overrides go to the base constructor, so they are in force before a test reads a
    // provider. Both profile providers are fed from the same argument and so agree with each
    // other, and both hold data from the start, with no loading phase.
    explicit HomeScreen(std::optional<ProfileEntity> profile = std::nullopt)
        : ProxyFixture({platform::overrideWith(dialogNotifierProvider, [] { return std::make_unique<RecordingDialogs>(); }),
                        platform::overrideWithValue(activeProfileProvider,
                                                    platform::AsyncValue<std::optional<ProfileEntity>>::data(profile)),
                        platform::overrideWithValue(hasAnyProfileProvider,
                                                    platform::AsyncValue<bool>::data(profile.has_value()))}) {}

    // The default size is wide enough for the large button and the full card; tests of the narrow
    // layout pass a smaller width.
    void mount(int width = 1000, int height = 760) {
        // The page reads the text tree at once: let it load first.
        testsupport::probe(container->future(translationsProvider));
        ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(translationsProvider).valueOrNull(); }));
        page = std::make_unique<HomePage>(*container);
        page->resize(width, height);
        page->show();
        // The button moves only in an exposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    // The cast holds only because the constructor overrides this provider with RecordingDialogs.
    RecordingDialogs& dialogs() { return static_cast<RecordingDialogs&>(container->notifier(dialogNotifierProvider)); }
    QString statusText() { return page->findChild<QLabel*>(QStringLiteral("home_status"))->text(); }

    // Destroyed before the fixture base, so the page goes before the container it was built on.
    std::unique_ptr<HomePage> page;
};

// The test framework creates fixtures without arguments, so a subclass is what chooses the
// profile.
class HomeWithProfile : public HomeScreen {
protected:
    HomeWithProfile() : HomeScreen(profileNamed("Office")) {}
};

TEST_F(HomeScreen, withoutAProfileATapExplainsAndConnectsNothing) {
    mount();
    EXPECT_TRUE(page->findChild<QToolButton*>(QStringLiteral("profile_add_button"))->isVisible());
    EXPECT_EQ(statusText(), QStringLiteral("Off"));
    // The tap is a coroutine, and the counts are read only once it has ended.
    auto done = testsupport::probe(page->tapFace());
    ASSERT_TRUE(testsupport::waitUntil([&] { return done->done; }));
    EXPECT_EQ(dialogs().noActiveProfile, 1);
    EXPECT_EQ(connection().toggles, 0);
}

TEST_F(HomeWithProfile, aTapConnectsAndTheStatusFollowsTheConnection) {
    mount();
    EXPECT_FALSE(page->findChild<QToolButton*>(QStringLiteral("profile_add_button"))->isVisible());
    auto done = testsupport::probe(page->tapFace());
    ASSERT_TRUE(testsupport::waitUntil([&] { return done->done; }));
    EXPECT_EQ(dialogs().noActiveProfile, 0);
    EXPECT_EQ(connection().toggles, 1);

    setStatus(Connecting{});
    // The page has taken the new state by the time setStatus returns, so the look is read without
    // a wait.
    EXPECT_EQ(page->look(), OrvikLook::connecting);
    EXPECT_EQ(statusText(), QStringLiteral("Connecting…"));
    setStatus(Connected{});
    EXPECT_EQ(statusText(), QStringLiteral("Protected"));
    // The accessible name tells what a tap would do, not the present state.
    EXPECT_EQ(page->button()->accessibleName(), QStringLiteral("Disconnect"));
    done = testsupport::probe(page->tapFace());
    ASSERT_TRUE(testsupport::waitUntil([&] { return done->done; }));
    // One counter serves both directions: the first tap connected, this one disconnects, which
    // makes two.
    EXPECT_EQ(connection().toggles, 2) << "a tap while connected disconnects";
    // The tap still runs to its end while disconnecting but must toggle nothing, so the count
    // stays at two.
    setStatus(Disconnecting{});
    done = testsupport::probe(page->tapFace());
    ASSERT_TRUE(testsupport::waitUntil([&] { return done->done; }));
    EXPECT_EQ(connection().toggles, 2) << "no tap while disconnecting";
}

// A reconnect while the page is hidden: showing it draws the connected look at once, light and rays included.
TEST_F(HomeWithProfile, showingThePageDrawsTheStateReachedWhileItWasHidden) {
    mount();
    setStatus(Connected{});
    page->hide();
    // The run ends in the state it began with but passes unlit ones on the way, so the page must
    // follow the last state and not a change it stopped halfway.
    for (const ConnectionStatus& status :
         std::vector<ConnectionStatus>{Disconnecting{}, Disconnected{}, Connecting{}, Connected{}})
        setStatus(status);
    page->show();
    EXPECT_EQ(page->look(), OrvikLook::connected);
    // Read straight after show, without a wait: the light has to be at its end value already, not
    // on its way there.
    EXPECT_DOUBLE_EQ(page->lightValue(), 1.0);
    EXPECT_TRUE(page->button()->animating());
    EXPECT_EQ(statusText(), QStringLiteral("Protected"));

    // The same in the other direction: a page hidden while lit must come back dark and still.
    page->hide();
    setStatus(Disconnected{});
    page->show();
    EXPECT_DOUBLE_EQ(page->lightValue(), 0.0);
    EXPECT_FALSE(page->button()->animating());
}

// States that come within one frame while the page is seen (a new active profile reconnects: applying changes,
// connecting, connected): the page ends in the look of the last one, its light included.
TEST_F(HomeWithProfile, aQuickRunOfStatesOnScreenEndsInTheLastOnesLook) {
    // Each case first settles in one state, then receives its run of states back to back and has
    // to end in the given look.
    struct Case {
        const char* name;
        ConnectionStatus from;
        std::vector<ConnectionStatus> run;
        OrvikLook look;
    };
    const std::vector<Case> cases{
        {"reconnect", Connected{}, {HotReloading{}, Connecting{}, Connected{}}, OrvikLook::connected},
        {"restart", Connected{}, {Disconnecting{}, Disconnected{}, Connecting{}, Connected{}}, OrvikLook::connected},
        {"back to connected", Connected{}, {Connecting{}, Connected{}}, OrvikLook::connected},
        {"drop", Connected{}, {HotReloading{}, Disconnected{}}, OrvikLook::disconnected},
        {"short connect", Disconnected{}, {Connecting{}, Connected{}, Disconnecting{}, Disconnected{}},
         OrvikLook::disconnected},
    };
    mount();
    for (const auto& each : cases) {
        setStatus(each.from);
        // Waits for the light of the starting state to come to rest, so what is left of the
        // previous case cannot mix with this one.
        ASSERT_TRUE(testsupport::waitUntil([&] { return page->button()->isOpaque(); })) << each.name;
        // The states are pushed with no event loop between them, so each one arrives while the
        // change begun by the one before is still pending.
        for (const auto& status : each.run)
            setStatus(status);
        // The light has stopped moving once the button draws it behind itself again.
        ASSERT_TRUE(testsupport::waitUntil([&] { return page->button()->isOpaque(); })) << each.name;
        EXPECT_EQ(page->look(), each.look) << each.name;
        // Whether a look is lit decides both the light and the rays, so the two must agree at the
        // end.
        EXPECT_DOUBLE_EQ(page->lightValue(), isLit(each.look) ? 1.0 : 0.0) << each.name;
        EXPECT_EQ(page->button()->animating(), isLit(each.look)) << each.name;
        testsupport::saveScreenshot(page.get(), QStringLiteral("home-after-%1").arg(QLatin1String(each.name)));
    }
}

TEST_F(HomeWithProfile, reducedAnimationsStopTheRaysAndHoldTheGlowWhileConnected) {
    mount();
    setStatus(Connected{});
    EXPECT_TRUE(page->button()->animating());
    // The setting is written by a coroutine, so its effect on the button is waited for and not
    // read at once.
    testsupport::probe(container->notifier(Preferences::reduceAnimations).update(true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->button()->animating(); }));
    // The glow stands at its full value, not wherever its pulse happened to be when motion
    // stopped.
    EXPECT_DOUBLE_EQ(page->button()->glowValue(), 1.0);
    const double angle = page->button()->raysAngle();
    // A real pause: the button's motion runs on wall time, and standing still over it is what is checked.
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(page->button()->raysAngle(), angle);
    testsupport::probe(container->notifier(Preferences::reduceAnimations).update(false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->button()->animating(); }));
    // With motion allowed again, leaving the connected state must stop the rays without any wait.
    setStatus(Disconnected{});
    EXPECT_FALSE(page->button()->animating());
}

TEST_F(HomeWithProfile, theRaysStepOnlyWhileTheButtonCanBeSeenAndGoOnWhereTheyStood) {
    mount();
    setStatus(Connected{});
    auto* button = page->button();
    EXPECT_TRUE(button->animating());
    // Sixteen steps from one ray (of 32) to the next: 18 a second, the brightest band moving about a pixel a step.
    EXPECT_EQ(button->motionStepMs(), 54);
    // The angle has to leave zero first; otherwise rays that were reset or never started would
    // look like rays standing still.
    ASSERT_TRUE(testsupport::waitUntil([&] { return button->raysAngle() > 0; }));

    page->hide();
    EXPECT_FALSE(button->animating()) << "a hidden page draws nothing";
    const double stood = button->raysAngle();
    // A real pause: the button's motion runs on wall time, and standing still over it is what is checked.
    QTest::qWait(120);
    EXPECT_DOUBLE_EQ(button->raysAngle(), stood);

    page->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return button->raysAngle() != stood; }));
    // A restart from zero would fail this check, and a jump ahead would fail the next one.
    EXPECT_GT(button->raysAngle(), stood) << "the turn goes on from where it stood";
    EXPECT_LT(button->raysAngle(), stood + 5);

    // Minimising also stops the motion, but the news comes through the window system, so it is
    // waited for.
    page->showMinimized();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !button->animating(); }));
}

// The button draws the page's light behind its square itself (so its frames leave the page alone): the light
// must go on across the square's edges without a seam, in the small light of the dark looks and the connected one.
TEST_F(HomeWithProfile, theButtonsSquareContinuesThePagesLightWithoutASeam) {
    mount();
    auto* button = page->button();
    // Takes one picture of the whole page and compares pairs of neighbouring pixels on either side
    // of the button's edges, each pair at the middle of its edge.
    const auto seamless = [&](const char* look) {
        const QImage shot = page->grab().toImage();
        // The button's corner is mapped to page coordinates, because the picture is indexed from
        // the page's corner.
        const QRect square(button->mapTo(page.get(), QPoint(0, 0)), button->size());
        const auto near = [&](QPoint outside, QPoint inside) {
            const QColor a = shot.pixelColor(outside);
            const QColor b = shot.pixelColor(inside);
            // A difference of up to 4 in a channel is accepted, since the light is a gradient and
            // neighbouring pixels need not be equal.
            return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 &&
                   std::abs(a.blue() - b.blue()) <= 4;
        };
        const int middleY = square.center().y();
        const int middleX = square.center().x();
        EXPECT_TRUE(near({square.left() - 1, middleY}, {square.left(), middleY})) << look;
        // QRect::right() is the last column inside the rectangle, so the first one outside is one
        // further; left and top are inside as they stand.
        EXPECT_TRUE(near({square.right() + 1, middleY}, {square.right(), middleY})) << look;
        EXPECT_TRUE(near({middleX, square.top() - 1}, {middleX, square.top()})) << look;
        testsupport::saveScreenshot(page.get(), QStringLiteral("home-seamless-%1").arg(QLatin1String(look)));
    };
    // A seam can show only while the button paints the light itself, so that is made sure of
    // before the comparison.
    EXPECT_TRUE(button->isOpaque());
    seamless("disconnected");

    setStatus(Connected{});
    EXPECT_FALSE(button->isOpaque()) << "while the light changes the page paints behind the button";
    // The comparison waits until the light has settled and the button has taken over its
    // background again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return button->isOpaque(); }));
    seamless("connected");
}

TEST_F(HomeWithProfile, theButtonIs180BelowAWidthOf420) {
    mount(419);
    EXPECT_EQ(page->button()->diameter(), 180);
    // One pixel more than 419 crosses the limit, and the page must follow a resize, not only its
    // first size.
    page->resize(420, 760);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->button()->diameter() == 200; }));
}

TEST_F(HomeWithProfile, theMenuLeadsToProfilesSettingsLogsAndAbout) {
    mount();
    auto* menu = page->findChild<QToolButton*>(QStringLiteral("home_menu"))->menu();
    QStringList routes;
    QStringList texts;
    for (const auto* action : menu->actions()) {
        // Each entry carries the name of its route as data, so where it leads is checked apart
        // from the translated text.
        routes << action->data().toString();
        texts << action->text();
        EXPECT_TRUE(action->isVisible()) << action->text().toStdString();
    }
    // Lists are compared whole, so the order of the entries counts as well.
    EXPECT_EQ(routes, (QStringList{QStringLiteral("profiles"), QStringLiteral("settings"), QStringLiteral("logs"),
                                   QStringLiteral("about")}));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Profiles"), QStringLiteral("Settings"), QStringLiteral("Logs"),
                                  QStringLiteral("About")}));
}

TEST_F(HomeScreen, withoutAProfileTheMenuHasNoProfilesEntry) {
    mount();
    auto* menu = page->findChild<QToolButton*>(QStringLiteral("home_menu"))->menu();
    // The entry is hidden but stays in the list, so settings keeps index 1 with or without a
    // profile.
    EXPECT_FALSE(menu->actions().first()->isVisible());
    EXPECT_TRUE(menu->actions().at(1)->isVisible());
}

// A server list whose first server has an exit in Germany and the given delay. mutable_items(0)
// edits an existing entry and adds none, so listWithDelay has to supply the first group and its
// first server.
kcore::OutboundGroupList berlin(int delay) {
    auto list = proxytest::listWithDelay(delay, "🇩🇪 Berlin § 1");
    auto* ipinfo = list.mutable_items(0)->mutable_items(0)->mutable_ipinfo();
    ipinfo->set_ip("203.0.113.41");
    ipinfo->set_country_code("DE");
    return list;
}

TEST_F(HomeWithProfile, theCardShowsTheExitTheSpeedsAndAValidDelay) {
    mount();
    auto* card = page->statusCard();
    // Before a connection the card carries the profile's name; the server's country replaces it
    // once connected.
    EXPECT_EQ(card->content().title, QStringLiteral("Office"));
    EXPECT_EQ(card->content().subtitle, QStringLiteral("not connected"));
    setStatus(Connected{});
    // The proxy list and the stats come from separate sources, each wrapped in a Result that could
    // also carry a failure.
    proxies->active.send(platform::Result<kcore::OutboundGroupList, ProxyFailure>(berlin(142)));
    kcore::SystemInfo info;
    info.set_downlink(1536);
    info.set_uplink(512);
    stats->source.send(platform::Result<kcore::SystemInfo, StatsFailure>(info));
    EXPECT_EQ(card->content().title, QStringLiteral("Germany"));
    EXPECT_EQ(card->content().subtitle, QChar(0x2066) + QStringLiteral("203.*.*.41") + QChar(0x2069) + QStringLiteral(" · secure channel"));
    // The pair holds the downlink first, then the uplink.
    EXPECT_EQ(card->speeds(), (std::pair<qint64, qint64>{1536, 512}));
    EXPECT_EQ(card->delay(), 142);
    // 65000 is the first value past the accepted range, so the delay of 142 must be dropped and
    // not kept on the card.
    proxies->active.send(platform::Result<kcore::OutboundGroupList, ProxyFailure>(berlin(65000)));
    EXPECT_EQ(card->delay(), std::nullopt);
}

// Another language reaches the card at once: its "Speed" label and the exit's "secure channel".
TEST_F(HomeWithProfile, theCardFollowsANewLanguageAtOnce) {
    mount();
    setStatus(Connected{});
    proxies->active.send(platform::Result<kcore::OutboundGroupList, ProxyFailure>(berlin(142)));
    auto* card = page->statusCard();
    // waitFor runs the event loop until the texts are built, so the test itself need not be a
    // coroutine.
    const auto persian = QCoro::waitFor(AppLocale(AppLocale::fa).build());
    ASSERT_NE(persian, nullptr);
    // Has to be set before the invalidation, which makes the provider supply its texts again.
    otherTexts = persian;
    container->invalidate(translationsProvider);
    const QString secure = persian->pages().home().secureChannel();
    // The subtitle starts with the masked address, which no language changes, so only its ending
    // is compared.
    ASSERT_TRUE(testsupport::waitUntil([&] { return card->content().subtitle.endsWith(secure); }))
        << card->content().subtitle.toStdString();
    QStringList shown;
    // The speed label is looked for among the texts of all labels in the card, which are also
    // printed if it is missing.
    for (const auto* label : card->findChildren<QLabel*>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(persian->pages().home().speed())) << shown.join(u'|').toStdString();
    // The status line outside the card follows the new language too.
    EXPECT_EQ(statusText(), persian->pages().home().protected_());
}

TEST_F(HomeWithProfile, aNarrowCardFitsTheWindowWithoutItsSpeedLabelAndPill) {
    mount(400);
    setStatus(Connected{});
    proxies->active.send(platform::Result<kcore::OutboundGroupList, ProxyFailure>(berlin(142)));
    auto* card = page->statusCard();
    ASSERT_TRUE(testsupport::waitUntil([&] { return card->compact(); }));
    // The compact card hides the pill only; the delay behind it is kept and can be shown again
    // when there is room.
    EXPECT_EQ(card->delay(), 142);
    EXPECT_FALSE(card->findChild<QWidget*>(QStringLiteral("status_card_delay"))->isVisible());
    // The card's rectangle in page coordinates must lie inside the page, so a card that overflows
    // on either side fails.
    const QRect shown(card->mapTo(page.get(), QPoint(0, 0)), card->size());
    EXPECT_TRUE(page->rect().contains(shown)) << shown.x() << " " << shown.width();
    page->resize(1000, 760);
    // Widening the page must undo the compact form and bring the pill back.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !card->compact(); }));
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("status_card_delay"))->isVisible());
}

// Pictures of home in its four states, light and dark, wide and narrow; connected also right to left (the card, the
// app bar and the delay mirror, the button stays as it is).
TEST_F(HomeWithProfile, savesScreenshots) {
    // Pictures are made only on request, as each one costs a real wait: 16 left to right (4
    // states, 2 themes, 2 widths) and 4 right to left. The skip comes before the theme or
    // direction is touched, so nothing has to be restored.
    if (qEnvironmentVariableIsEmpty("QUILLMARSH_SCREENSHOTS"))
        GTEST_SKIP() << "QUILLMARSH_SCREENSHOTS is not set";
    struct Shot {
        const char* name;
        ConnectionStatus status;
    };
    for (const bool rtl : {false, true}) {
        // The direction belongs to the whole application and is set before the page is built, so
        // the page is laid out in it from the start.
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        for (const bool dark : {false, true}) {
            testsupport::applyTestTheme(dark);
            for (const int width : {1000, 400}) {
                // Builds a new page for each theme and width.
                mount(width, 760);
                for (const auto& shot : {Shot{"disconnected", Disconnected{}}, Shot{"connecting", Connecting{}},
                                         Shot{"connected", Connected{}},
                                         Shot{"failed", Disconnected{ConnectionFailure(UnexpectedConnectionFailure())}}}) {
                    const bool connected = shot.status.is<Connected>();
                    if (rtl && !connected)
                        continue;
                    setStatus(shot.status);
                    if (connected) {
                        // Only the connected card shows an exit, a delay and speeds, so only this
                        // state is given them.
                        proxies->active.send(platform::Result<kcore::OutboundGroupList, ProxyFailure>(berlin(142)));
                        kcore::SystemInfo info;
                        info.set_downlink(2'400'000);
                        info.set_uplink(310'000);
                        stats->source.send(platform::Result<kcore::SystemInfo, StatsFailure>(info));
                        // The delay pill's look fades in on the injected clock.
                        clock.advance(std::chrono::milliseconds(ActiveProxyDelayIndicator::resizeMs));
                    }
                    // The light and the emblem settle.
                    // A real pause: the light and the emblem settle by animations on wall time, and the picture wants their end.
                    QTest::qWait(HomePage::backgroundMs + 100);
                    // The parts of the name keep the pictures apart, for example
                    // home-connected-dark-narrow-rtl.
                    testsupport::saveScreenshot(page.get(), QStringLiteral("home-%1-%2-%3%4")
                                                                .arg(QLatin1String(shot.name),
                                                                     QLatin1String(dark ? "dark" : "light"),
                                                                     QLatin1String(width < 600 ? "narrow" : "wide"),
                                                                     QLatin1String(rtl ? "-rtl" : "")));
                }
                // The connection state outlives the page, so it is put back for the next page to
                // start disconnected.
                setStatus(Disconnected{});
                page.reset();
            }
        }
    }
    // Direction and theme are shared by the whole process, so both are put back for the tests that
    // run after this one.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    testsupport::applyTestTheme(false);
}

} // namespace
