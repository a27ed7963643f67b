/*
 * Streams the flags of one mode's installed apps and carries out the changes, backups and sharing
 * that act on them. On the reading side, watchAppList starts followRows, which first collects the
 * installed package names and then turns each set of rows from the data source into a flags map.
 * On the writing side, AppList hands its work to the data source and returns no new flags; they
 * come back through the stream. Exports and imports load the translations first, then move the
 * backup between table and file or clipboard, and end in a toast or a silent false.
 */
#include "features/app_based_routing/notifier/app_list.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/preferences.h"
#include "core/utils/export_files.h"
#include "core/utils/json_reading_async.h"
#include "core/utils/uri_utils.h"
#include "features/app_based_routing/data/app_proxy_dao.h"
#include "features/app_based_routing/data/installed_apps.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"
#include "plugins/clipboard.h"
#include "plugins/file_dialogs.h"

#include <nlohmann/json.hpp>


using namespace Qt::StringLiterals;

namespace {

// A backup file is small; anything much larger is not one.
constexpr qint64 maxBackupFileBytes = 4 * 1024 * 1024;
// Where shared changes to the automatic selection are collected.
const QString shareIssueAddress = u"https://github.com/korvane/per-app-lists/issues/new"_s;

// Shared by the subscription given to the listener and the coroutine that fills it. The flag
// covers a cancel that comes while the installed apps are still being asked for, when inner is
// still empty.
struct ListenState {
    bool cancelled = false;
    platform::Subscription inner;
};

// The parameters are taken by value because the coroutine goes on after the lambda that started it
// has returned; references would dangle at the first suspension.
QCoro::Task<void> followRows(std::shared_ptr<InstalledApps> apps, std::shared_ptr<AppProxyDao> dao, AppProxyMode mode,
                             std::shared_ptr<ListenState> state, platform::Observer<AppPkgFlags> observer) {
    QSet<QString> packages;
    try {
        auto asking = apps->getInstalledApps(false, false);
        for (const auto& app : co_await asking)
            packages.insert(app.packageName);
    } catch (...) {
        // No list of applications means nothing to show.
    }
    // A cancel during the wait found no inner subscription to end, so listening now would start
    // one after its listener had left.
    if (state->cancelled)
        co_return;
    // When the request for the apps failed, the set is empty and the watch is started all the
    // same, so errors of the table still reach the observer.
    state->inner = dao->watchFilterForDisplay(mode, std::move(packages))
                       .listen(
                           [observer](const std::vector<AppProxyEntry>& rows) {
                               // Built anew from each set of rows, so the observer gets a complete
                               // map and not a difference; a package missing from it has no row.
                               AppPkgFlags flags;
                               for (const auto& row : rows)
                                   flags.insert(row.pkgName, row.flags);
                               if (observer.onData)
                                   observer.onData(flags);
                           },
                           observer.onError);
}

// The backup in the file the user picks; none when the dialog was cancelled.
QCoro::Task<std::optional<PerAppProxyBackup>> readBackupFile(std::shared_ptr<platform::FileDialogs> dialogs) {
    platform::OpenFileRequest request;
    request.allowedExtensions = QStringList(u"json"_s);
    auto choosing = dialogs->openFiles(std::move(request));
    const QStringList paths = co_await choosing;
    // An empty choice is no error: it travels up as none and makes importing end without a toast.
    // Of several paths only the first is read.
    if (paths.isEmpty())
        co_return std::nullopt;
    // Read and parsed on the thread pool: reading a file is I/O whatever its size.
    auto reading = platform::offThread([path = paths.first()] {
        return PerAppProxyBackup::fromFileBytes(export_files::readUtf8(path, maxBackupFileBytes).toUtf8());
    });
    co_return co_await reading;
}

// The backup the clipboard's text holds; no text fails.
QCoro::Task<std::optional<PerAppProxyBackup>> readBackupText(std::shared_ptr<platform::Clipboard> clipboard) {
    auto pasting = clipboard->text();
    const auto text = co_await pasting;
    // Unlike a cancelled file dialog this counts as a failure, so importing logs it and shows the
    // error toast.
    if (!text)
        throw std::runtime_error("the clipboard holds no text");
    auto reading =
        readDocumentOffThreadWhenLarge(text->size(), [document = *text] { return PerAppProxyBackup::fromDocument(document); });
    co_return co_await reading;
}

} // namespace

QString present(AppProxyMode mode, const Translations& t) {
    const auto& modes = t.pages().settings().routing().appBasedRouting().modes();
    return mode == AppProxyMode::include ? modes.proxy() : modes.bypass();
}

QString listTitle(AppProxyMode mode, const Translations& t) {
    const auto& titles = t.pages().settings().routing().appBasedRouting().listTitle();
    return mode == AppProxyMode::include ? titles.proxy() : titles.bypass();
}

platform::Stream<AppPkgFlags> watchAppList(platform::Ref& ref, std::optional<AppProxyMode> mode) {
    // With no mode the stream gives one empty map at once. The page can then leave its loading
    // state and list the apps unmarked, instead of waiting for rows that would not come.
    if (!mode) {
        return platform::Stream<AppPkgFlags>([](platform::Observer<AppPkgFlags> observer) {
            if (observer.onData)
                observer.onData({});
            return platform::Subscription();
        });
    }
    auto apps = ref.read(installedAppsProvider);
    auto dao = ref.watch(appProxyDataSourceProvider);
    return platform::Stream<AppPkgFlags>([apps, dao, mode = *mode](platform::Observer<AppPkgFlags> observer) {
        auto state = std::make_shared<ListenState>();
        // Runs detached because the subscription must be returned right away, while the list of
        // apps has to be waited for.
        platform::startDetached(followRows(apps, dao, mode, state, std::move(observer)));
        return platform::Subscription([state] {
            // The two steps cover both phases: before the apps have arrived the flag stops
            // followRows from listening, afterwards the cancel ends the running watch.
            state->cancelled = true;
            state->inner.cancel();
        });
    });
}

AppList::AppList(platform::ProviderContainer& container, std::optional<AppProxyMode> mode)
    : InfraLogger(u"AppList"_s)
    , container_(container)
    , mode_(mode) {}

QCoro::Task<void> AppList::updatePkg(QString package) {
    if (!mode_)
        co_return;
    // Logged before the call below, which moves the name away.
    loggy().info(u"Updationg "_s + package + u" status"_s);
    auto dao = container_.read(appProxyDataSourceProvider);
    auto updating = dao->updatePkg(*mode_, std::move(package));
    co_await updating;
}

QCoro::Task<void> AppList::clearAll() {
    if (!mode_)
        co_return;
    loggy().info(u"Clearing all items"_s);
    auto dao = container_.read(appProxyDataSourceProvider);
    auto& region = container_.notifier(Preferences::autoAppsSelectionRegion);
    // The notifier may be destroyed while the rows are being deleted. The QPointer then reads as
    // null and the region update is skipped.
    QPointer<std::remove_reference_t<decltype(region)>> target(&region);
    auto clearing = dao->clearAll(*mode_);
    co_await clearing;
    // Reached only when the delete succeeded: an exception from it leaves the region and the issue
    // as they were. Without a region the page also hides its invitation to share.
    if (target) {
        auto forgetting = target->update(std::nullopt);
        co_await forgetting;
    }
    container_.notifier(autoSelectionIssueProvider).clear();
}

// Asks for both modes whatever mode_ is, so an export also works while per-app routing is off. The
// automatic bit is not asked for, so the backup does not record which apps were automatic picks.
QCoro::Task<PerAppProxyBackup> AppList::currentBackup() {
    auto dao = container_.read(appProxyDataSourceProvider);
    PerAppProxyBackup backup;
    auto includeSelected = dao->getPkgsByFlag(PkgFlag::userSelection, AppProxyMode::include);
    backup.include.selected = co_await includeSelected;
    auto includeDeselected = dao->getPkgsByFlag(PkgFlag::forceDeselection, AppProxyMode::include);
    backup.include.deselected = co_await includeDeselected;
    auto excludeSelected = dao->getPkgsByFlag(PkgFlag::userSelection, AppProxyMode::exclude);
    backup.exclude.selected = co_await excludeSelected;
    auto excludeDeselected = dao->getPkgsByFlag(PkgFlag::forceDeselection, AppProxyMode::exclude);
    backup.exclude.deselected = co_await excludeDeselected;
    co_return backup;
}

QCoro::Task<bool> AppList::exportFile() {
    auto toasts = container_.read(inAppNotificationControllerProvider);
    auto dialogs = container_.read(platform::fileDialogsProvider);
    auto log = loggy();
    // Declared outside the try so that the handler can tell whether the texts were loaded; without
    // them a failure is only logged.
    std::shared_ptr<const Translations> t;
    try {
        auto loading = container_.future(translationsProvider);
        t = co_await loading;
        auto reading = currentBackup();
        // Taken before the dialog opens, so the file holds the marks as they were read then,
        // however long the user takes to choose a place.
        const QByteArray bytes = (co_await reading).toFileBytes();
        platform::SaveFileRequest request;
        request.suggestedName = backupFileName();
        request.allowedExtensions = QStringList(u"json"_s);
        auto choosing = dialogs->saveFile(std::move(request));
        const auto path = co_await choosing;
        // Without a path nothing is written and no toast appears; the caller sees the same false
        // as after a failure.
        if (!path)
            co_return false;
        export_files::write(export_files::withExtension(*path, u".json"_s), bytes, false);
        toasts->showSuccessToast(t->common().msg().export_().file().success());
        co_return true;
    } catch (...) {
        const auto error = platform::Error::current();
        log.warning(u"error exporting to file"_s, error, error.stackTrace);
        if (t)
            toasts->showErrorToast(t->common().msg().export_().file().failure());
        co_return false;
    }
}

QCoro::Task<bool> AppList::exportClipboard() {
    auto toasts = container_.read(inAppNotificationControllerProvider);
    auto clipboard = container_.read(platform::clipboardProvider);
    auto log = loggy();
    std::shared_ptr<const Translations> t;
    try {
        auto loading = container_.future(translationsProvider);
        t = co_await loading;
        auto reading = currentBackup();
        // The clipboard carries the plain document, which is what importClipboard reads. The
        // content of an exported file does not work there: it parses as a string, and fromDocument
        // accepts only an object.
        const QString text = (co_await reading).toDocument();
        auto copying = clipboard->setText(text);
        co_await copying;
        toasts->showSuccessToast(t->common().msg().export_().clipboard().success());
        co_return true;
    } catch (const platform::ClipboardRefusedError&) {
        // A refused text is reported as too large, with an info toast and no log entry; other
        // errors go to the general handler below.
        if (t)
            toasts->showInfoToast(t->common().msg().export_().clipboard().contentTooLarge());
        co_return false;
    } catch (...) {
        const auto error = platform::Error::current();
        log.warning(u"error exporting to clipboard"_s, error, error.stackTrace);
        if (t)
            toasts->showErrorToast(t->common().msg().export_().clipboard().failure());
        co_return false;
    }
}

QCoro::Task<bool> AppList::importFile() {
    // The dialogs are looked up now and captured on their own, so the reading step does not depend
    // on this object.
    return importing(u"error importing from file"_s,
                     [dialogs = container_.read(platform::fileDialogsProvider)] { return readBackupFile(dialogs); });
}

QCoro::Task<bool> AppList::importClipboard() {
    return importing(u"error importing from clipboard"_s,
                     [clipboard = container_.read(platform::clipboardProvider)] { return readBackupText(clipboard); });
}

// The common course of both imports; only the reading step and the log text differ. The step is a
// function and not a running task, so no dialog opens before the translations are there.
QCoro::Task<bool> AppList::importing(QString failureLog, std::function<QCoro::Task<std::optional<PerAppProxyBackup>>()> read) {
    auto toasts = container_.read(inAppNotificationControllerProvider);
    auto dao = container_.read(appProxyDataSourceProvider);
    auto log = loggy();
    std::shared_ptr<const Translations> t;
    try {
        auto loading = container_.future(translationsProvider);
        t = co_await loading;
        auto reading = read();
        const auto backup = co_await reading;
        if (!backup)
            co_return false;
        // The backup has been parsed and checked in full by now, so a malformed one fails before
        // the table is touched.
        auto storing = dao->importPkgs(*backup);
        co_await storing;
        toasts->showSuccessToast(t->common().msg().import_().success());
        co_return true;
    } catch (...) {
        const auto error = platform::Error::current();
        log.warning(failureLog, error, error.stackTrace);
        if (t)
            toasts->showErrorToast(t->common().msg().import_().failure());
        co_return false;
    }
}

QUrl AppList::shareIssueUrl(const QString& regionCode, const QString& modeText, const QStringList& added,
                            const QStringList& removed) {
    // Both keys are set up front, so a list without entries shows as [] in the issue instead of
    // being left out.
    nlohmann::ordered_json lists{{"addedPkgs", nlohmann::ordered_json::array()},
                                 {"removedPkgs", nlohmann::ordered_json::array()}};
    for (const auto& name : added)
        lists["addedPkgs"].push_back(name.toStdString());
    for (const auto& name : removed)
        lists["removedPkgs"].push_back(name.toStdString());
    // The fence makes the issue show the JSON as code, with its indentation kept.
    const QString body = u"```\n"_s + QString::fromStdString(lists.dump(2)) + u"\n```"_s;
    // Every character but the unreserved ones is escaped, so "+", "&" and "#" in a value stay in it.
    const QByteArray query = "title=" + QUrl::toPercentEncoding(regionCode + u" | "_s + modeText) +
                             "&body=" + QUrl::toPercentEncoding(body);
    QUrl url(shareIssueAddress);
    // The query is already encoded. StrictMode takes it as it stands, while the default mode would
    // try to correct percent signs. A title "xx | Proxy only" arrives as xx%20%7C%20Proxy%20only.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QCoro::Task<bool> AppList::shareOnGithub(QStringList added, QStringList removed) {
    // Region and mode are read before the wait, so the title names the settings in force when the
    // user asked. The mode comes from the preference and not from mode_.
    const Region region = container_.read(ConfigOptions::region);
    const AppProxyMode mode = container_.read(Preferences::perAppProxyMode);
    auto launcher = container_.read(platform::urlLauncherProvider);
    auto loading = container_.future(translationsProvider);
    const auto t = co_await loading;
    // The region's numeric value is the index, so the table of names has to follow the order of
    // the enum.
    const QString code = QString::fromLatin1(EnumNames<Region>::names[static_cast<size_t>(region)]);
    auto launching = UriUtils::tryLaunch(launcher, shareIssueUrl(code, present(mode, *t), added, removed));
    co_return co_await launching;
}

// One stream for each mode value, none included; the page changes modes by listening to another
// member of the family.
const platform::Family<platform::StreamProvider<AppPkgFlags>, std::optional<AppProxyMode>> appListProvider{
    "appListProvider", platform::Lifetime::autoDispose(), &watchAppList};

const platform::NotifierProvider<AutoSelectionIssue> autoSelectionIssueProvider{"autoSelectionIssueProvider",
                                                                                platform::Lifetime::keepAlive()};
