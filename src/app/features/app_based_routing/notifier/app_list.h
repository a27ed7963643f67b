#pragma once

#include "core/logger/logger.h"
#include "core/preferences/preference_enums.h"
#include "features/app_based_routing/model/per_app_proxy_backup.h"
#include "features/app_based_routing/model/pkg_flag.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>

#include <optional>

class Translations;

// "Proxy only" / "Bypass", and the list titles "Proxied apps" / "Bypassed apps".
QString present(AppProxyMode mode, const Translations& t);
QString listTitle(AppProxyMode mode, const Translations& t);

// The per-app routing marks of one mode (none while per-app routing is off) for the installed applications; it
// follows the table, so every write below reaches the page without a refresh.
platform::Stream<AppPkgFlags> watchAppList(platform::Ref& ref, std::optional<AppProxyMode> mode);
extern const platform::Family<platform::StreamProvider<AppPkgFlags>, std::optional<AppProxyMode>> appListProvider;

// The result of an automatic selection, which this client does not run; only clearing writes it.
enum class AutoSelectionResult { success, failure };

class AutoSelectionIssue : public platform::Notifier<std::optional<AutoSelectionResult>> {
public:
    std::optional<AutoSelectionResult> build(platform::Ref&) override { return std::nullopt; }
    // success clears the issue.
    void update(AutoSelectionResult result) {
        setState(result == AutoSelectionResult::success ? std::nullopt : std::optional(result));
    }
    void clear() { setState(std::nullopt); }
};

extern const platform::NotifierProvider<AutoSelectionIssue> autoSelectionIssueProvider;

// What the per-app routing page does with the marks of its mode. The backup operations act on both modes and
// report through toasts; each answers whether it worked and never throws.
class AppList : public InfraLogger {
public:
    AppList(platform::ProviderContainer& container, std::optional<AppProxyMode> mode);

    // One toggle of the package's mark; needs a mode.
    QCoro::Task<void> updatePkg(QString package);
    // Deletes every mark of the mode and forgets the automatic selection's region; needs a mode.
    QCoro::Task<void> clearAll();

    QCoro::Task<bool> exportFile();
    QCoro::Task<bool> exportClipboard();
    QCoro::Task<bool> importFile();
    QCoro::Task<bool> importClipboard();

    // Opens the pre-filled public issue that shares the user's changes to the automatic selection.
    QCoro::Task<bool> shareOnGithub(QStringList added, QStringList removed);
    // Its address: the issue title "<region> | <mode>" and the body, a code block of the two lists.
    static QUrl shareIssueUrl(const QString& regionCode, const QString& modeText, const QStringList& added,
                              const QStringList& removed);

    static QString backupFileName() { return QStringLiteral("app-based routing.json"); }

private:
    QCoro::Task<PerAppProxyBackup> currentBackup();
    // Reads a backup (none: the user cancelled) and lays it over the table, reporting the outcome.
    QCoro::Task<bool> importing(QString failureLog, std::function<QCoro::Task<std::optional<PerAppProxyBackup>>()> read);

    platform::ProviderContainer& container_;
    std::optional<AppProxyMode> mode_;
};
