#pragma once

#include <QString>
#include <QStringList>

#include <array>

class QWidget;

namespace platform {
class BinaryMessenger;
} // namespace platform

namespace host {

// What one plug-in is handed when it registers: its name, the messenger of the engine and the host's window.
struct PluginRegistrar {
    QString name;
    platform::BinaryMessenger* messenger = nullptr;
    QWidget* window = nullptr;
};

// Hands out a registrar under each plug-in's own name.
class PluginRegistry {
public:
    virtual ~PluginRegistry() = default;
    virtual PluginRegistrar registrarFor(const QString& pluginName) = 0;
};

// The registry of the main window: every registrar carries the engine's messenger and the window.
class WindowPluginRegistry final : public PluginRegistry {
public:
    WindowPluginRegistry(platform::BinaryMessenger& messenger, QWidget& window)
        : messenger_(messenger)
        , window_(window) {}
    PluginRegistrar registrarFor(const QString& pluginName) override { return {pluginName, &messenger_, &window_}; }

private:
    platform::BinaryMessenger& messenger_;
    QWidget& window_;
};

// One platform plug-in: its name, what it serves and what serves it on this desktop. Most are served inside App
// by its own layer over Qt (src/platform/plugins and Qt itself), so their host registration is empty.
struct PluginEntry {
    const char* name;
    const char* kind;
    const char* servedBy;
    void (*registerWith)(const PluginRegistrar& registrar);
};

// The seventeen plug-ins, in registration order.
const std::array<PluginEntry, 17>& generatedPlugins();

// Asks the registry for each plug-in's registrar, in order, and registers it.
void registerGeneratedPlugins(PluginRegistry& registry);

// The window-control plug-in's hide-at-launch handling: the window's native surface exists from the start (so
// App's window service can find and show it) but it is not shown by the host; App shows it during start-up
// unless silent start is on.
void prepareHiddenAtLaunch(QWidget& window);

} // namespace host
