#include "main_window.h"
#include "private_home.h"

#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
QString appLibrary() {
    return QDir(qEnvironmentVariable("QUILLMARSH_BIN_DIR")).filePath(QStringLiteral("libApp.so"));
}
} // namespace

TEST(MainWindow, hostsAppWhichShowsTheSplash) {
    const testsupport::PrivateHome home; // App's start-up reads the stored preferences (silent start among them)
    platform::ViewEngine engine;
    host::MainWindow window(engine);
    EXPECT_EQ(window.minimumSize(), QSize(368, 568));
    EXPECT_EQ(window.size(), QSize(868, 668));

    // The host never shows the window itself: App's start-up does, in its window step, unless silent start is on.
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(engine.run(appLibrary()), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 20000));

    // Start-up may already have put the root view in place; the splash is still drawn over it.
    auto* splash = window.findChild<QWidget*>(QStringLiteral("splash"));
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());

    // The splash paints its background edge to edge; the corner pixel is one of the two splash colours.
    const QRgb corner = engine.rootView()->grab().toImage().pixel(1, 1);
    EXPECT_TRUE(corner == 0xFF121318 || corner == 0xFFFBF8FF) << std::hex << corner;

    if (const QString dir = qEnvironmentVariable("QUILLMARSH_SCREENSHOTS"); !dir.isEmpty())
        window.grab().save(QDir(dir).filePath(QStringLiteral("splash.png")));
    // Start-up runs on to the root view; no call between App and the host may be in flight when the engine goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<QWidget*>(QStringLiteral("app")) != nullptr; }, 20000));
    // A real pause: calls between the app and the host still on their way end before the engine goes.
    QTest::qWait(300);
}

TEST(MainWindow, reportsALibraryThatCannotBeLoaded) {
    platform::ViewEngine engine;
    host::MainWindow window(engine);
    EXPECT_FALSE(engine.run(QStringLiteral("/nonexistent/libApp.so")).isEmpty());
}
