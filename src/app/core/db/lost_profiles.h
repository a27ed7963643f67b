#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

// Profiles that a wipe salvaged but could not write back: how many, and where the copy of the old data is kept.
struct LostProfilesNotice {
    int profiles = 0;
    // The kept copy of the old database, or the profiles folder when there was no database file to copy.
    QString copy;
    bool copyKept = true;

    bool operator==(const LostProfilesNotice&) const = default;
};

// The note of lost profiles, kept beside the database file until the user was told ("db.lost-profiles.json").
// Blocking file work: run it on the database's worker.
namespace LostProfiles {

QString markerPath(const QString& databaseFile);
// Written atomically, owner-only; a failed write is ignored (the log still says it).
void record(const QString& databaseFile, const LostProfilesNotice& notice);
// The note, or nothing when there is none or it cannot be read.
std::optional<LostProfilesNotice> read(const QString& databaseFile);
void clear(const QString& databaseFile);

} // namespace LostProfiles

// The note of lost profiles that start-up found, for the screen to tell the user once (a toast); `dismiss` after
// telling removes the note so the next start is quiet.
class Db;

class LostProfilesNotifier : public platform::Notifier<std::optional<LostProfilesNotice>> {
public:
    std::optional<LostProfilesNotice> build(platform::Ref& ref) override;
    // Set by start-up when it finds (or writes) the note.
    void found(LostProfilesNotice notice) { setState(std::move(notice)); }
    // Forgets the note here and removes it from disk (on the database's worker).
    QCoro::Task<void> dismiss();

private:
    std::shared_ptr<Db> db_;
};

extern const platform::NotifierProvider<LostProfilesNotifier> lostProfilesNoticeProvider;

// Tells the user by an error toast that a wipe lost profiles, and dismisses the note, when start-up found one and
// the root already shows toasts; otherwise keeps the note for the next start. Call once the root view exists.
void announceLostProfiles(platform::ProviderContainer& container);
