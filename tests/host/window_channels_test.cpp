/*
 * Tests the calls that switch start at login and the status mark on the application's icon.
 * Requests go from the app end of an in-process messenger pair to handlers at the host end, and
 * their effects are read back from the autostart file and from the window icon. The file lives in
 * a temporary folder per fixture, but the icon belongs to the whole process, so a fixture sets a
 * clean base icon before its first call. Pixmaps and icons need a running QGuiApplication.
 */
#include "autostart_entry.h"
#include "desktop_status_badge.h"
#include "window_channels.h"

#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using host::AutostartEntry;
namespace badge = host::DesktopStatusBadge;

namespace {

struct ChannelsFixture {
    ChannelsFixture() : entry(QStringLiteral("/opt/quillmarsh/quillmarsh"), dir.filePath(QStringLiteral("autostart"))) {
        host::serveWindowChannels(pair.hostEnd(), entry);
        // One plain colour over the whole picture, so a painted mark shows up as a difference from
        // it.
        QImage clean(64, 64, QImage::Format_ARGB32_Premultiplied);
        clean.fill(QColor(0x30, 0x40, 0xA0));
        badge::setBaseIcon(QIcon(QPixmap::fromImage(clean)));
    }

    // Sends one call and runs the event loop until the reply arrives, for at most 5 seconds. A
    // missing reply fails the test and is returned as NotImplemented, so the caller can go on.
    platform::MethodResult call(const QString& channel, const QString& method, platform::EncodableValue arguments = {}) {
        std::optional<platform::MethodResult> result;
        platform::MethodChannel(pair.appEnd(), channel).invokeMethod(method, arguments, [&](platform::MethodResult r) {
            result = std::move(r);
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        // Handles events still queued when the reply came, so the caller looks at the icon after
        // they have taken effect.
        QCoreApplication::processEvents();
        return result.value_or(platform::NotImplemented{});
    }
    platform::MethodResult launch(const QString& method, platform::EncodableValue arguments = {}) {
        return call(QStringLiteral("launch_at_startup"), method, std::move(arguments));
    }
    platform::MethodResult status(const QString& method, platform::EncodableValue arguments = {}) {
        return call(QStringLiteral("com.korvane.app/desktop_status"), method, std::move(arguments));
    }

    // The colour at the centre of the mark of the application's icon.
    static QColor markColor() {
        const QImage icon = QGuiApplication::windowIcon().pixmap(64, 64).toImage();
        // The geometry is taken from the size the picture really has, which can differ from the 64
        // × 64 asked for.
        return icon.pixelColor(badge::markGeometry(icon.size()).fill.center().toPoint());
    }

    // Members are built in this order, and the path of entry lies inside dir. In reverse, the
    // folder is removed last.
    QTemporaryDir dir;
    AutostartEntry entry;
    platform::InProcessMessengerPair pair;
};

const platform::EncodableValue kTrue{true};

} // namespace

TEST(WindowChannelsTest, launchAtLoginFollowsTheAutostartFile) {
    ChannelsFixture f;
    // The folder is new and holds no entry file, which counts as off.
    EXPECT_EQ(f.launch(QStringLiteral("launchAtStartupIsEnabled")), platform::MethodResult(platform::EncodableValue(false)));

    // No arguments: nothing changes, and the call is still answered.
    EXPECT_EQ(f.launch(QStringLiteral("launchAtStartupSetEnabled")), platform::MethodResult(platform::EncodableValue()));
    EXPECT_FALSE(QFile::exists(f.entry.path()));
    // A value that is not a boolean is ignored rather than read as true, and the caller gets the
    // same empty answer as on success.
    EXPECT_EQ(f.launch(QStringLiteral("launchAtStartupSetEnabled"),
                       platform::EncodableMap{{QStringLiteral("setEnabledValue"), QStringLiteral("yes")}}),
              platform::MethodResult(platform::EncodableValue()));
    EXPECT_FALSE(QFile::exists(f.entry.path()));

    f.launch(QStringLiteral("launchAtStartupSetEnabled"), platform::EncodableMap{{QStringLiteral("setEnabledValue"), true}});
    EXPECT_EQ(f.launch(QStringLiteral("launchAtStartupIsEnabled")), platform::MethodResult(platform::EncodableValue(true)));
    QFile file(f.entry.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\n"));
    // The line ends on both sides make this match the whole Exec line, with the path the fixture
    // gave to entry and nothing after it.
    EXPECT_TRUE(text.contains(u"\nExec=/opt/quillmarsh/quillmarsh\n"));
    file.close();

    // Switching off removes the file instead of leaving an entry marked as hidden.
    f.launch(QStringLiteral("launchAtStartupSetEnabled"), platform::EncodableMap{{QStringLiteral("setEnabledValue"), false}});
    EXPECT_FALSE(QFile::exists(f.entry.path()));
    EXPECT_EQ(f.launch(QStringLiteral("somethingElse")), platform::MethodResult(platform::NotImplemented{}));
}

// Writes raw contents in the place of the entry file, to show that the file's existence alone does
// not mean on.
TEST(WindowChannelsTest, aDamagedOrSwitchedOffEntryCountsAsOff) {
    struct Case {
        const char* name;
        QByteArray content;
        bool enabled;
    };
    // Hidden=true counts inside the [Desktop Entry] group: the same line under [Other] leaves the
    // entry on. The last case puts 16 bytes of heading before maxReadBytes of filler, so the file
    // is 16 bytes over the limit. The case before it passes a length because its first byte is
    // zero.
    for (const Case& c : {Case{"ours", AutostartEntry::entryText(QStringLiteral("/usr/bin/quillmarsh")).toUtf8(), true},
                          Case{"hidden", "[Desktop Entry]\nType=Application\nExec=q\nHidden=true\n", false},
                          Case{"GNOME switch off", "[Desktop Entry]\nExec=q\nX-GNOME-Autostart-enabled=false\n", false},
                          Case{"hidden in another group", "[Desktop Entry]\nExec=q\n[Other]\nHidden=true\n", true},
                          Case{"no desktop entry", QByteArray("\x00\xff\xfe garbage", 12), false},
                          Case{"too large", "[Desktop Entry]\n" + QByteArray(AutostartEntry::maxReadBytes, 'x'), false}}) {
        QTemporaryDir dir;
        const AutostartEntry entry(QStringLiteral("q"), dir.path());
        QFile file(entry.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        // Closing flushes the buffered bytes to disk; isEnabled opens the file by itself and could
        // otherwise find it empty.
        file.close();
        EXPECT_EQ(entry.isEnabled(), c.enabled) << c.name;
    }
    // A folder in the file's place cannot be written: the host answers with an error, never a crash.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("quillmarsh.desktop")));
    EXPECT_FALSE(AutostartEntry(QStringLiteral("q"), dir.path()).setEnabled(true));
}

TEST(WindowChannelsTest, theStatusMarkIsPaintedOnTheCleanIconAndMalformedStatusesMeanNone) {
    ChannelsFixture f;
    // Read back through the window icon, so the later comparisons are between pictures that went
    // through the same conversion.
    const QImage clean = QGuiApplication::windowIcon().pixmap(64, 64).toImage();
    f.status(QStringLiteral("setStatus"), platform::EncodableMap{{QStringLiteral("status"), QStringLiteral("ok")}});
    EXPECT_EQ(ChannelsFixture::markColor().rgb(), badge::okColor.rgb());
    const QImage once = QGuiApplication::windowIcon().pixmap(64, 64).toImage();
    // Twice in a row: still one dot, drawn on the clean icon.
    f.status(QStringLiteral("setStatus"), platform::EncodableMap{{QStringLiteral("status"), QStringLiteral("ok")}});
    // Comparing whole pictures can reveal a second mark laid over the first, which the colour at
    // the centre could not.
    EXPECT_EQ(QGuiApplication::windowIcon().pixmap(64, 64).toImage(), once);
    f.status(QStringLiteral("setStatus"), platform::EncodableMap{{QStringLiteral("status"), QStringLiteral("error")}});
    EXPECT_EQ(ChannelsFixture::markColor().rgb(), badge::errorColor.rgb());

    // The four malformed forms are no arguments, a bare text instead of a map, a known status in
    // the wrong case, and a number.
    for (const platform::EncodableValue& arguments :
         {platform::EncodableValue(), platform::EncodableValue(QStringLiteral("ok")),
          platform::EncodableValue(platform::EncodableMap{{QStringLiteral("status"), QStringLiteral("OK")}}),
          platform::EncodableValue(platform::EncodableMap{{QStringLiteral("status"), 1}})}) {
        // A mark is painted before each malformed status, so the clean picture afterwards proves
        // that the status removed it.
        f.status(QStringLiteral("setStatus"), platform::EncodableMap{{QStringLiteral("status"), QStringLiteral("ok")}});
        EXPECT_EQ(f.status(QStringLiteral("setStatus"), arguments), platform::MethodResult(platform::EncodableValue()));
        EXPECT_EQ(QGuiApplication::windowIcon().pixmap(64, 64).toImage(), clean) << arguments.debugText().toStdString();
    }
    f.status(QStringLiteral("setConnected"), platform::EncodableMap{{QStringLiteral("connected"), true}});
    EXPECT_EQ(ChannelsFixture::markColor().rgb(), badge::okColor.rgb());
    // The text "true" is not the boolean, so it counts as not connected and takes the mark away
    // again.
    f.status(QStringLiteral("setConnected"), platform::EncodableMap{{QStringLiteral("connected"), QStringLiteral("true")}});
    EXPECT_EQ(QGuiApplication::windowIcon().pixmap(64, 64).toImage(), clean);
}

// The mark is an outer ring with a fill inside it, both scaled from the icon's shorter side; for
// 256 × 100 the ring is 0.28 × 100 = 28 wide.
TEST(WindowChannelsTest, theMarkSitsInTheLowerRightCorner) {
    const auto mark = badge::markGeometry(QSizeF(128, 128));
    // d = 0.28 × 128 = 35.84, margin 0.25 × d = 8.96, ring 0.12 × d = 4.3008.
    EXPECT_DOUBLE_EQ(mark.ring.left(), 128 - 35.84 - 8.96);
    EXPECT_DOUBLE_EQ(mark.ring.top(), 128 - 8.96 - 35.84);
    EXPECT_DOUBLE_EQ(mark.ring.width(), 35.84);
    // The fill is inset by the ring's width on both sides: its left edge is 83.2 + 4.3008 =
    // 87.5008 and its width 35.84 − 8.6016 = 27.2384.
    EXPECT_DOUBLE_EQ(mark.fill.left(), mark.ring.left() + 4.3008);
    EXPECT_DOUBLE_EQ(mark.fill.width(), 35.84 - 2 * 4.3008);
    // A wide icon takes its shorter side.
    EXPECT_DOUBLE_EQ(badge::markGeometry(QSizeF(256, 100)).ring.width(), 28);
    // No icon at all gives a marked picture of 128 × 128.
    EXPECT_EQ(badge::iconWithMark(QImage(), badge::okColor).size(), QSize(128, 128));
}

TEST(WindowChannelsTest, aStatusFromAnotherThreadIsPaintedOnTheGuiThread) {
    ChannelsFixture f;
    // Calls setStatus directly, because the channel calls of the fixture run on the GUI thread.
    std::thread worker([] { badge::setStatus(QStringLiteral("error")); });
    // The GUI thread is blocked here and runs no events, so a setStatus that waited for it would
    // hang. The mark can appear once the wait below runs the event loop.
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([] { return ChannelsFixture::markColor().rgb() == badge::errorColor.rgb(); }, 5000));
}
