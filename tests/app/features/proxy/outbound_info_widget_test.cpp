// The outbound details body: which boxes and rows it shows for an outbound, and the group's speed tiles.
#include "core/preferences/preferences.h"
#include "core/widget/ambient/skeleton.h"
#include "features/proxy/widget/active_proxy_delay_indicator.h"
#include "features/proxy/widget/measurement_tile.h"
#include "features/proxy/widget/outbound_info_widget.h"
#include "features/proxy/widget/speed_test_dialog.h"
#include "motion_table.h"
#include "proxy_fixture.h"
#include "screenshots.h"
#include "task_probe.h"
#include "wait.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

kcore::OutboundInfo detailsOf(const char* tag, const char* display, const char* host, int port) {
    kcore::OutboundInfo info;
    info.set_tag(tag);
    info.set_tag_display(display);
    info.set_host(host);
    info.set_port(port);
    return info;
}

// The rows' labels and values, in order, as "label=value".
QStringList infoRowsOf(const OutboundInfoWidget& widget) {
    QStringList rows;
    for (const auto* value : widget.findChildren<QLabel*>()) {
        if (value->objectName().startsWith(QStringLiteral("value_")))
            rows << value->objectName().mid(6) + u'=' + value->text();
    }
    return rows;
}

// The objects of the details column, top to bottom, by what they are.
QStringList columnOf(const OutboundInfoWidget& widget) {
    QStringList parts;
    const QWidget* content = widget.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(0);
    if (!content || !content->layout())
        return parts;
    for (int i = 0; i < content->layout()->count(); ++i) {
        const QWidget* part = content->layout()->itemAt(i)->widget();
        if (!part)
            parts << QStringLiteral("tiles");
        else if (part->inherits("InsecureProxyNote"))
            parts << QStringLiteral("insecure");
        else if (!part->objectName().isEmpty())
            parts << part->objectName();
        else if (const auto* label = qobject_cast<const QLabel*>(part))
            parts << label->text();
    }
    return parts;
}

class OutboundDetails : public ::testing::Test, protected proxytest::ProxyFixture {
protected:
    void reduceAnimations(bool reduce) {
        testsupport::probe(container->notifier(Preferences::reduceAnimations).update(reduce));
    }
    void sendDelay(int delay) {
        proxies->active.send(platform::Result<kcore::OutboundGroupList, ProxyFailure>(proxytest::listWithDelay(delay)));
    }
};

TEST_F(OutboundDetails, showsOnlyTheBoxesAndRowsItHasValuesFor) {
    struct Case {
        const char* what;
        kcore::OutboundInfo info;
        QStringList rows;
        QStringList column;
    };
    auto failing = detailsOf("a§1", "a", "10.0.0.1", 0);
    failing.set_error("dial tcp: refused");
    failing.set_insecure_reason("plaintext");
    failing.mutable_ipinfo()->set_ip("203.0.113.7");
    failing.mutable_ipinfo()->set_country_code("DE");
    failing.mutable_ipinfo()->set_org("Example Net");
    auto insecureOnly = detailsOf("b", "b", "", 443);
    insecureOnly.set_insecure_reason("weak_cipher");
    const Case cases[] = {
        {"everything",
         failing,
         {"IP=203.0.113.7", "Country=DE", "Organization=Example Net", "Server=10.0.0.1", "Full tag=a§1"},
         {"failureReason", "insecure", "infoRows", "Speed", "tiles"}},
        {"host and port",
         detailsOf("c", "c", "proxy.example", 8443),
         {"Server=proxy.example:8443"},
         {"infoRows", "Speed", "tiles"}},
        // An empty host hides the server row even with a port; the same tag hides the full tag: no box at all.
        {"nothing to list", insecureOnly, {}, {"insecure", "Speed", "tiles"}},
    };
    for (const Case& c : cases) {
        OutboundInfoWidget widget(*container);
        widget.setOutbound(c.info);
        EXPECT_EQ(infoRowsOf(widget), c.rows) << c.what;
        EXPECT_EQ(columnOf(widget), c.column) << c.what;
    }
}

TEST_F(OutboundDetails, aGroupsSpeedTilesShowADashAndStartNoTest) {
    auto group = detailsOf("auto", "auto", "", 0);
    group.set_is_group(true);
    OutboundInfoWidget widget(*container);
    widget.setOutbound(group);
    widget.show();
    for (const char* name : {"uploadTile", "downloadTile"}) {
        auto* tile = widget.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(tile) << name;
        EXPECT_TRUE(tile->accessibleName().endsWith(QStringLiteral(" —"))) << tile->accessibleName().toStdString();
        QTest::mouseClick(tile, Qt::LeftButton);
    }
    EXPECT_TRUE(proxies->calls.isEmpty()) << proxies->calls.join(u',').toStdString();

    // A proxy's tile starts its test.
    auto proxy = detailsOf("p", "p", "", 0);
    widget.setOutbound(proxy);
    QTest::mouseClick(widget.findChild<QWidget*>(QStringLiteral("uploadTile")), Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !proxies->calls.filter(QStringLiteral("upload:p")).isEmpty(); }))
        << proxies->calls.join(u',').toStdString();
}

// The motions of the proxy details and the delay pill on the injected clock, one row each: start, middle, end, and
// with animations reduced a jump back.
TEST_F(OutboundDetails, motionsMoveOnTheClock) {
    using namespace std::chrono_literals;
    using testsupport::Motion;
    std::vector<Motion> motions;
    {
        // A speed tile's body: "Tap to test" gives way to the testing arc, and back.
        auto widget = std::make_shared<OutboundInfoWidget>(*container);
        auto proxy = detailsOf("p", "p", "", 0);
        widget->setOutbound(proxy);
        auto* raw = widget.get();
        motions.push_back({"speed tile cross-fade", widget, std::chrono::milliseconds(MeasurementTile::crossFadeMs),
                           [raw, proxy](bool testing) mutable {
                               proxy.set_upload_testing(testing);
                               raw->setOutbound(proxy);
                           },
                           [raw] {
                               auto* tile = raw->findChild<MeasurementTile*>(QStringLiteral("uploadTile"));
                               return tile->look().testing ? tile->bodyShown() : 1 - tile->bodyShown();
                           }});
    }
    testsupport::probe(container->future(translationsProvider));
    EXPECT_TRUE(testsupport::waitUntil([&] { return container->read(translationsProvider).valueOrNull(); }));
    {
        // The speed-test summary's colour: 1 MB through the 20 fastest is the primary colour, 50 MB through them
        // (1000 MB) the warning orange, and back.
        auto dialog = std::make_shared<SpeedTestDialog>(SpeedTestDialogArgs{37, std::nullopt, true}, *container);
        auto* raw = dialog.get();
        motions.push_back({"speed-test summary colour", dialog, std::chrono::milliseconds(SpeedTestDialog::accentChangeMs),
                           [raw](bool large) {
                               raw->findChild<QAbstractButton*>(large ? QStringLiteral("size_50") : QStringLiteral("size_1"))
                                   ->click();
                           },
                           [raw] { return raw->plan().large() ? raw->accentShown() : 1 - raw->accentShown(); }});
    }
    {
        // The pill's look, keyed by the delay: 180 ms cross-fades into 95 ms, and back.
        auto pill = std::make_shared<ActiveProxyDelayIndicator>(*container);
        auto* raw = pill.get();
        motions.push_back({"delay pill cross-fade", pill, std::chrono::milliseconds(ActiveProxyDelayIndicator::crossFadeMs),
                           [this](bool on) { sendDelay(on ? 95 : 180); },
                           [raw] { return raw->look().delay == 95 ? raw->lookShown() : 1 - raw->lookShown(); }});
    }
    {
        // The pill's tint and width: neutral to the error colour of "Unavailable", and back.
        auto pill = std::make_shared<ActiveProxyDelayIndicator>(*container);
        auto* raw = pill.get();
        motions.push_back({"delay pill tint", pill, std::chrono::milliseconds(ActiveProxyDelayIndicator::resizeMs),
                           [this](bool on) { sendDelay(on ? 65000 : 180); },
                           [raw] {
                               const bool dead = raw->look().kind == DelayIndicatorLook::Kind::dead;
                               return dead ? raw->tintShown() : 1 - raw->tintShown();
                           }});
    }
    setStatus(Connected{});
    sendDelay(180);
    for (const auto* pill : {motions[2].owner.get(), motions[3].owner.get()}) {
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return static_cast<const ActiveProxyDelayIndicator*>(pill)->look().delay == 180; }));
    }
    // The pills' first look has faded in.
    clock.advance(1s);
    testsupport::expectMotions(motions, clock, *container);
}

// The middle of a change is drawn between its ends: the pill's colour and width, and the tile's testing arc, which
// turns once a second only while its test runs and stands still with animations reduced.
TEST_F(OutboundDetails, aChangeIsDrawnBetweenItsEndsAndTheArcTurnsOnlyWhileTesting) {
    using namespace std::chrono_literals;
    testsupport::probe(container->future(translationsProvider));
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(translationsProvider).valueOrNull(); }));
    ActiveProxyDelayIndicator pill(*container);
    pill.show();
    setStatus(Connected{});
    sendDelay(180);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pill.look().delay == 180; }));
    clock.advance(1s);
    const QColor neutral = pill.fill();
    const int narrow = pill.sizeHint().width();
    sendDelay(65000);
    EXPECT_EQ(pill.fill(), neutral);
    EXPECT_EQ(pill.sizeHint().width(), narrow);
    clock.advance(std::chrono::milliseconds(ActiveProxyDelayIndicator::resizeMs / 2));
    const QColor middle = pill.fill();
    const int between = pill.sizeHint().width();
    clock.advance(std::chrono::milliseconds(ActiveProxyDelayIndicator::resizeMs));
    const QColor error = pill.fill();
    const int wide = pill.sizeHint().width();
    EXPECT_NE(error, neutral);
    EXPECT_GT(wide, narrow); // "Unavailable" is longer than "180 ms"
    EXPECT_GT(between, narrow);
    EXPECT_LT(between, wide);
    EXPECT_NE(middle, neutral);
    EXPECT_NE(middle, error);

    OutboundInfoWidget widget(*container);
    auto proxy = detailsOf("p", "p", "", 0);
    proxy.set_download_testing(true);
    widget.setOutbound(proxy);
    widget.show();
    auto* tile = widget.findChild<MeasurementTile*>(QStringLiteral("downloadTile"));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->spinning());
    const double before = tile->spinPhase();
    clock.advance(250ms);
    EXPECT_NEAR(std::fmod(tile->spinPhase() - before + 1, 1), 0.25, 0.02);
    reduceAnimations(true);
    EXPECT_FALSE(tile->spinning());
    EXPECT_DOUBLE_EQ(tile->spinPhase(), 0.0);
    reduceAnimations(false);
    EXPECT_TRUE(tile->spinning());
    // A result ends the test: the same tile shows it, and nothing turns any more.
    proxy.set_download_testing(false);
    proxy.set_download_speed(1250000);
    widget.setOutbound(proxy);
    EXPECT_EQ(widget.findChild<MeasurementTile*>(QStringLiteral("downloadTile")), tile);
    EXPECT_FALSE(tile->spinning());
    EXPECT_EQ(tile->look().value, QStringLiteral("10"));
}

// The testing placeholder follows its look: it fades in with it, and sits after the delay icon on either side.
TEST_F(OutboundDetails, theTestingPlaceholderFadesWithItsLookAndSitsAfterTheIcon) {
    testsupport::probe(container->future(translationsProvider));
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(translationsProvider).valueOrNull(); }));
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        ActiveProxyDelayIndicator pill(*container);
        pill.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        pill.show();
        setStatus(Connected{});
        sendDelay(180);
        ASSERT_TRUE(testsupport::waitUntil([&] { return pill.look().delay == 180; }));
        clock.advance(std::chrono::seconds(1));
        sendDelay(0);
        auto* shimmer = pill.findChild<ShimmerSkeleton*>();
        ASSERT_NE(shimmer, nullptr);
        EXPECT_TRUE(shimmer->isVisibleTo(&pill));
        clock.advance(std::chrono::milliseconds(ActiveProxyDelayIndicator::crossFadeMs / 2));
        auto* fading = qobject_cast<QGraphicsOpacityEffect*>(shimmer->graphicsEffect());
        ASSERT_NE(fading, nullptr);
        EXPECT_GT(fading->opacity(), 0.05);
        EXPECT_LT(fading->opacity(), 0.95);
        clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(shimmer->graphicsEffect(), nullptr);
        // Padding 12, icon 16, gap 6.
        pill.resize(pill.sizeHint());
        if (rtl)
            EXPECT_EQ(pill.width() - shimmer->geometry().right() - 1, 34);
        else
            EXPECT_EQ(shimmer->x(), 34);
        setStatus(Disconnected{});
    }
}

// Pictures of changes under way, light and dark, 1000 and 500 px, and right to left: the ping tile half way from
// "Tap to test" to its delay, the upload arc turning, and the pill half way from "180 ms" to "Unavailable".
TEST_F(OutboundDetails, savesPicturesOfChangesUnderWay) {
    using namespace std::chrono_literals;
    if (qEnvironmentVariableIsEmpty("QUILLMARSH_SCREENSHOTS"))
        GTEST_SKIP() << "QUILLMARSH_SCREENSHOTS is not set";
    testsupport::probe(container->future(translationsProvider));
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->read(translationsProvider).valueOrNull(); }));
    for (const testsupport::Shot& shot : testsupport::usualShots()) {
        testsupport::applyTestTheme(shot.dark);
        QGuiApplication::setLayoutDirection(shot.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QWidget frame;
        frame.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(24, 24, 24, 24);
        auto* pill = new ActiveProxyDelayIndicator(*container, &frame);
        column->addWidget(pill, 0, Qt::AlignHCenter);
        auto* details = new OutboundInfoWidget(*container, &frame);
        column->addWidget(details);
        frame.resize(shot.width, 420);
        frame.show();
        setStatus(Connected{});
        sendDelay(180);
        auto proxy = detailsOf("Frankfurt 2", "Frankfurt 2", "203.0.113.9", 443);
        proxy.set_download_speed(2'500'000);
        details->setOutbound(proxy);
        clock.advance(1s);
        proxy.set_url_test_delay(142);
        proxy.set_upload_testing(true);
        details->setOutbound(proxy);
        sendDelay(65000);
        clock.advance(std::chrono::milliseconds(MeasurementTile::crossFadeMs / 2));
        QTest::qWait(20);
        testsupport::saveScreenshot(&frame, shot.name(QStringLiteral("proxy-details-moving")));
        setStatus(Disconnected{});
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    testsupport::applyTestTheme(false);
}

} // namespace
