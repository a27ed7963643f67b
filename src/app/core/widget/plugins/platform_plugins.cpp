/*
 * Binds platform interfaces to their desktop implementations for the provider container. Four
 * entries hand over a factory, so their object is built when the factory is called; the link
 * opener and the share sheet are built here, while the list is made, and handed over as finished
 * values.
 */
#include "core/widget/plugins/platform_plugins.h"

#include "core/widget/plugins/qt_clipboard.h"
#include "core/widget/plugins/qt_file_dialogs.h"
#include "core/widget/plugins/qt_system_tray.h"
#include "core/widget/plugins/qt_window_manager.h"
#include "plugins/desktop_share_sheet.h"
#include "plugins/desktop_url_launcher.h"
#include "state/providers.h"

std::vector<platform::Override> platformPluginOverrides() {
    // The lambdas name the interface pointer as their return type, since make_shared alone would
    // give a pointer to the concrete class.
    return {
        platform::overrideWith(platform::fileDialogsProvider,
                               [](platform::Ref&) -> std::shared_ptr<platform::FileDialogs> {
                                   return std::make_shared<QtFileDialogs>();
                               }),
        platform::overrideWith(platform::clipboardProvider,
                               [](platform::Ref&) -> std::shared_ptr<platform::Clipboard> {
                                   return std::make_shared<QtClipboard>();
                               }),
        platform::overrideWith(windowManagerProvider,
                               [](platform::Ref&) -> std::shared_ptr<WindowManager> {
                                   // Given no window, it looks for the application's first
                                   // QMainWindow when one is needed, so the window may be made
                                   // later.
                                   return std::make_shared<QtWindowManager>();
                               }),
        platform::overrideWith(systemTrayProvider,
                               [](platform::Ref&) -> std::shared_ptr<SystemTray> {
                                   return std::make_shared<QtSystemTray>();
                               }),
        platform::overrideWithValue(platform::urlLauncherProvider, std::shared_ptr<platform::UrlLauncher>(
                                                                       std::make_shared<platform::DesktopUrlLauncher>())),
        platform::overrideWithValue(platform::shareSheetProvider, std::shared_ptr<platform::ShareSheet>(
                                                                      std::make_shared<platform::DesktopShareSheet>())),
    };
}
