/*
 * Holds the fixed table of plug-ins and walks it in order, fetching a registrar for each row and
 * calling the row's function if it has one. Most rows share a function that does nothing; only
 * window_control acts, forcing its window's native handle into existence.
 */
#include "plugin_registration.h"

#include <QWidget>

namespace host {

namespace {

void servedInApp(const PluginRegistrar&) {}

void registerWindowControl(const PluginRegistrar& registrar) {
    // PluginRegistrar's window defaults to null, so a registry without a window makes this a
    // no-op.
    if (registrar.window)
        prepareHiddenAtLaunch(*registrar.window);
}

} // namespace

const std::array<PluginEntry, 17>& generatedPlugins() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The size is part of the type: an extra row does not compile, while a missing one
    // leaves a last entry with null pointers, so change the count together with the rows.
    static const std::array<PluginEntry, 17> plugins{{
        {"deep_links", "incoming deep links", "single instance socket + x-scheme-handler entry (AppLinksHost)",
         servedInApp},
        {"battery_state", "battery state", "UPower over D-Bus, /sys fallback", servedInApp},
        {"device_info", "device information", "QSysInfo", servedInApp},
        {"accent_colors", "system accent colours", "QPalette", servedInApp},
        {"file_dialogs", "file open and save dialogs", "QFileDialog", servedInApp},
        {"store_review", "store review prompt", "none (no store on this desktop)", servedInApp},
        {"barcode_scanner", "camera barcode scanner", "none (QR codes are read from image files)", servedInApp},
        {"package_info", "package information", "compiled-in constants", servedInApp},
        {"standard_directories", "standard directories", "QStandardPaths (XDG)", servedInApp},
        {"screens", "screen list and geometry", "QScreen", servedInApp},
        {"error_reporting", "crash and error reporting", "silent null client", servedInApp},
        {"share_sheet", "share sheet", "save / open-folder fallback", servedInApp},
        {"key_value_preferences", "key-value preferences", "JSON preferences file (0600, atomic)", servedInApp},
        {"sqlite_library", "SQLite library", "the system's SQLite, linked by App", nullptr},
        {"tray_menu", "tray icon with menu", "QSystemTrayIcon", servedInApp},
        {"url_opener", "opening URLs", "QDesktopServices", servedInApp},
        {"window_control", "window control", "QWindow, hide-at-launch", registerWindowControl},
    }};
    return plugins;
}

void registerGeneratedPlugins(PluginRegistry& registry) {
    for (const PluginEntry& plugin : generatedPlugins()) {
        const PluginRegistrar registrar = registry.registrarFor(QString::fromLatin1(plugin.name));
        if (plugin.registerWith) // the SQLite library only asks for its registrar
            plugin.registerWith(registrar);
    }
}

void prepareHiddenAtLaunch(QWidget& window) {
    // Called for its side effect: winId() makes Qt create the native window if there is none yet,
    // without showing it. The returned id is not needed, but removing the call would delay
    // creation until the window is first shown.
    window.winId(); // the native window exists, still hidden
}

} // namespace host
