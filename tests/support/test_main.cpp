#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Every test executable runs inside one offscreen QApplication, so widgets, timers and queued calls work.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUILLMARSH_BIN_DIR"))
        qputenv("QUILLMARSH_BIN_DIR", QUILLMARSH_DEFAULT_BIN_DIR);
    QApplication app(argc, argv);
    // Anything that reaches for the user's folders by mistake lands in Qt's test folders instead.
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
