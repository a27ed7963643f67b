#pragma once

#include "async/clock.h"
#include "core/logger/logger.h"
#include "core/notification/reported_task.h"
#include "singbox/model/singbox_config_option.h"
#include "state/providers.h"

#include <QDateTime>

class Translations;

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Re-applies changed options to a running connection, and resets, exports and imports the exported options.
// Its state is always false; it only says the notifier was built.
class ConfigOptionNotifier : public platform::AsyncNotifier<bool>, public AppLogger {
public:
    // Changes closer together than this are applied once, with the latest options, after this much quiet.
    static constexpr std::chrono::milliseconds quietPeriod{100};
    // How long a switch of the VPN interface or router mode waits for the connection to go off.
    static constexpr std::chrono::seconds disconnectLimit{15};
    static constexpr std::chrono::milliseconds disconnectPoll{50};
    static inline const QString fileName = QStringLiteral("options.json");

    ConfigOptionNotifier() : AppLogger(QStringLiteral("ConfigOptionNotifier")) {}

    QCoro::Task<bool> build(platform::Ref ref) override;

    // Resets every option of the export map; the others keep their values.
    QCoro::Task<void> resetOption();
    // True when the file was written.
    QCoro::Task<bool> exportJsonFile(bool excludePrivate = true);
    // True when the text is on the clipboard.
    QCoro::Task<bool> exportJsonClipboard(bool excludePrivate = true);
    // True when a file was imported.
    QCoro::Task<bool> importFromJsonFile();
    // True when the clipboard's text was imported.
    QCoro::Task<bool> importFromClipboard();

private:
    using Toast = reported_task::Toast;

    void onOptions(const std::optional<SingboxConfigOption>& previous, const SingboxConfigOption& next);
    void consider(const SingboxConfigOption& next);
    void applyLatest();
    // Never throws: what the connection does not handle itself is logged.
    QCoro::Task<void> apply(SingboxConfigOption next, std::optional<SingboxConfigOption> last);
    QCoro::Task<void> reapply(SingboxConfigOption next, std::optional<SingboxConfigOption> last);
    // Connects in the mode just chosen, after a switch of mode left the connection off.
    QCoro::Task<void> resume();
    // True once the connection is off (disconnected, or failed); false when the limit passed first.
    QCoro::Task<bool> untilDisconnected();

    // The options as indented JSON text; none when they cannot be written.
    std::optional<QString> exportJson(bool excludePrivate);
    void addOptionsOutsideTheOptionSet(OrderedJson& json) const;
    // Applies options read from an import (in their stored forms); one option that fails does not stop the others.
    // True when sharing on the local network is on and got a new secret, as an empty one would have opened it.
    QCoro::Task<bool> importOptions(OrderedJson options);

    using ToastText = reported_task::ToastText;
    QCoro::Task<void> toast(Toast kind, ToastText text);
    // Runs one export or import: the success toast when it answers true; a throw is logged as `warning` and shown as
    // the failure toast. A dialog or clipboard that gives nothing answers false without either.
    QCoro::Task<bool> reported(std::function<QCoro::Task<bool>()> work, QString warning, ToastText success,
                               ToastText failure);

    bool serviceRunning_ = false;
    platform::Clock* clock_ = nullptr;
    // Survives rebuilds.
    std::optional<QDateTime> lastAccepted_;
    // Set when a switch of the VPN interface or router mode turned a running connection off and could not bring it
    // up again (the administrator declined VPN mode, say): the next change of the service mode while the connection
    // is still off connects in that mode. Survives rebuilds; a running connection clears it.
    bool resumeOnModeChange_ = false;
    // The change waiting for the quiet period; dropped with a rebuild.
    std::unique_ptr<platform::TimerHandle> pending_;
};

extern const platform::AsyncNotifierProvider<ConfigOptionNotifier> configOptionNotifierProvider;
