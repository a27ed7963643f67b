/*
 * Keeps a small JSON note of lost profiles beside the database file and turns it into an error
 * toast. The note travels from disk into the notifier's state, which starts empty and is filled
 * through `found`. The announcement reads that state, shows the toast and starts `dismiss`, which
 * clears the state and then the file. Until then each early return leaves the note on disk for a
 * later start.
 */
#include "core/db/lost_profiles.h"

#include "async/detached.h"
#include "core/db/provider/db_providers.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "gen/translations.h"
#include "core/utils/json_reading.h"
#include "files/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace LostProfiles {

QString markerPath(const QString& databaseFile) {
    // Only the folder of the database path counts: "/data/db.sqlite" gives
    // "/data/db.lost-profiles.json", so databases in one folder share one note.
    return QFileInfo(databaseFile).dir().filePath(QStringLiteral("db.lost-profiles.json"));
}

void record(const QString& databaseFile, const LostProfilesNotice& notice) {
    const nlohmann::ordered_json json{
        {"profiles", notice.profiles}, {"copy", notice.copy.toStdString()}, {"copy_kept", notice.copyKept}};
    const QByteArray bytes = QByteArray::fromStdString(json.dump());
    platform::writeFileAtomically(markerPath(databaseFile), bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::optional<LostProfilesNotice> read(const QString& databaseFile) {
    QFile file(markerPath(databaseFile));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 65536 bytes are read, so an oversized file cannot fill memory.
    const auto json = readJsonDocument(file.read(64 * 1024), {.maxDepth = 4, .maxBytes = 64 * 1024});
    if (!json || !json->is_object())
        return std::nullopt;
    // Each field is taken only if its type fits, otherwise its default stays: "{}" still yields a
    // notice, with 0 profiles, an empty copy and copyKept true.
    LostProfilesNotice notice;
    if (const auto profiles = json->find("profiles"); profiles != json->end() && profiles->is_number_integer())
        notice.profiles = profiles->get<int>();
    if (const auto copy = json->find("copy"); copy != json->end() && copy->is_string())
        notice.copy = QString::fromStdString(copy->get<std::string>());
    if (const auto kept = json->find("copy_kept"); kept != json->end() && kept->is_boolean())
        notice.copyKept = kept->get<bool>();
    return notice;
}

void clear(const QString& databaseFile) {
    QFile::remove(markerPath(databaseFile));
}

} // namespace LostProfiles

std::optional<LostProfilesNotice> LostProfilesNotifier::build(platform::Ref& ref) {
    db_ = ref.read(dbProvider);
    return std::nullopt;
}

QCoro::Task<void> LostProfilesNotifier::dismiss() {
    // Cleared before the first wait, so a second announcement meanwhile finds nothing to show.
    setState(std::nullopt);
    // The local pointer keeps the database object alive across both waits.
    const std::shared_ptr<Db> db = db_;
    QCoro::Task<QString> fileTask = db->file();
    const QString file = co_await fileTask;
    QCoro::Task<platform::Unit> clearing = db->offline<platform::Unit>([file] {
        LostProfiles::clear(file);
        return platform::unit;
    });
    co_await clearing;
}

void announceLostProfiles(platform::ProviderContainer& container) {
    // Asking `exists` first avoids building the notifier just to learn that it holds nothing.
    if (!container.exists(lostProfilesNoticeProvider) || !container.read(lostProfilesNoticeProvider))
        return;
    if (!container.read(appScaffoldMessengerKeyProvider)->currentState())
        return;
    const auto texts = container.read(translationsProvider);
    if (!texts.hasValue())
        return;
    // Without an old database file nothing was copied: the profile files themselves are what is left.
    const auto& dbBroken = texts.value()->dialogs().dbBroken();
    // Read before `dismiss` empties the state.
    const bool copyKept = container.read(lostProfilesNoticeProvider)->copyKept;
    container.read(inAppNotificationControllerProvider)
        ->showErrorToast(copyKept ? dbBroken.profilesLost() : dbBroken.profilesLostFilesKept());
    platform::startDetached(container.notifier(lostProfilesNoticeProvider).dismiss());
}

const platform::NotifierProvider<LostProfilesNotifier> lostProfilesNoticeProvider{"lostProfilesNoticeProvider",
                                                                                  platform::Lifetime::keepAlive()};
