#include "main_window.h"

#include <QDir>
#include <QStackedLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
QString appLibrary() {
    return QDir(qEnvironmentVariable("QUILLMARSH_BIN_DIR")).filePath(QStringLiteral("libApp.so"));
}
} // namespace

TEST(MainWindow, hostsAppWhichShowsTheSplash) {
    platform::ViewEngine engine;
    host::MainWindow window(engine);
    EXPECT_EQ(window.minimumSize(), QSize(368, 568));
    EXPECT_EQ(window.size(), QSize(868, 668));

    ASSERT_EQ(engine.run(appLibrary()), QString());
    window.show();

    auto* splash = window.findChild<QWidget*>(QStringLiteral("splash"));
    ASSERT_NE(splash, nullptr);
    auto* stack = qobject_cast<QStackedLayout*>(engine.rootView()->layout());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentWidget(), splash);

    // The splash paints its background edge to edge; the corner pixel is one of the two splash colours.
    const QRgb corner = splash->grab().toImage().pixel(1, 1);
    EXPECT_TRUE(corner == 0xFF121318 || corner == 0xFFFBF8FF) << std::hex << corner;

    if (const QString dir = qEnvironmentVariable("QUILLMARSH_SCREENSHOTS"); !dir.isEmpty())
        window.grab().save(QDir(dir).filePath(QStringLiteral("splash.png")));
}

TEST(MainWindow, reportsALibraryThatCannotBeLoaded) {
    platform::ViewEngine engine;
    host::MainWindow window(engine);
    EXPECT_FALSE(engine.run(QStringLiteral("/nonexistent/libApp.so")).isEmpty());
}
