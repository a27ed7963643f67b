/*
 * Runs the generated plug-in registration against a registry that only records the names it is
 * asked for, then compares the whole list in order. That registry hands out registrars for one
 * real window which is never shown, so the test can also see what registration did to the window.
 */
#include "plugin_registration.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class RecordingRegistry final : public host::PluginRegistry {
public:
    explicit RecordingRegistry(QWidget& window)
        : window_(window) {}
    host::PluginRegistrar registrarFor(const QString& pluginName) override {
        asked << pluginName;
        return {pluginName, nullptr, &window_};
    }
    QStringList asked;

private:
    QWidget& window_;
};

} // namespace

TEST(PluginRegistration, EveryPluginIsAskedForInOrderAndTheWindowIsPreparedHidden) {
    QWidget window;
    RecordingRegistry registry(window);
    host::registerGeneratedPlugins(registry);
    EXPECT_EQ(registry.asked,
              (QStringList{"deep_links", "battery_state", "device_info", "accent_colors", "file_dialogs",
                           "store_review", "barcode_scanner", "package_info", "standard_directories", "screens",
                           "error_reporting", "share_sheet", "key_value_preferences", "sqlite_library", "tray_menu",
                           "url_opener", "window_control"}));
    // Indexes count from zero, so 13 is the fourteenth name above, sqlite_library; a plug-in added
    // before it shifts this number.
    EXPECT_EQ(host::generatedPlugins()[13].registerWith, nullptr); // the SQLite library only asks for its registrar
    // The window-control plug-in made the native window without showing it, so App's window service finds it.
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_FALSE(window.isVisible());
}
