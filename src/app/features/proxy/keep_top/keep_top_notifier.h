#pragma once

#include "async/result.h"
#include "async/turns.h"
#include "core/logger/logger.h"
#include "features/profile/model/profile_entity.h"
#include "features/proxy/keep_top/keep_top_counts.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Writes every keep-top choice into the profile's user override and reconnects the active profile after each save.
//
// Each operation re-reads the stored override and changes only its own fields, and saves run one after another, so
// a pin set while the hand-picking dialog is open survives the dialog's later restore or setTags.
//
// Waking a profile for the hand-picking dialog is remembered under "keep_tags_wake" (the fields the wake replaced)
// until the dialog restores or stores its choice; a run that ended with the dialog open gets them back at the next
// start (restorePendingWake).
class KeepTopNotifier : public platform::Notifier<platform::Unit>, private AppLogger {
public:
    static constexpr const char* wakeKey = "keep_tags_wake";

    KeepTopNotifier();

    platform::Unit build(platform::Ref& ref) override;

    // keepTop = keep, quick and countries when given; clears the hand-picked tags.
    QCoro::Task<void> set(ProfileEntity profile, std::int64_t keep, std::optional<QStringList> countries = std::nullopt,
                          std::optional<bool> quick = std::nullopt);
    // Saves only when the pinned set changes; a new tag goes last.
    QCoro::Task<void> setPinned(ProfileEntity profile, QString tag, bool pinned);
    // The hand-picked tags, onto the keep-top value the given profile had (the one before a wake).
    QCoro::Task<void> setTags(ProfileEntity profile, QStringList tags);
    // Runs every proxy (keepTop -1, no tags) so the hand-picking dialog can test them all.
    QCoro::Task<void> wakeAll(ProfileEntity profile);
    // Undoes wakeAll: keepTop and the tags as the given profile (the one before the wake) had them.
    QCoro::Task<void> restore(ProfileEntity profile);
    // The hand-picking dialog over the profile's proxies; true when tags were chosen and saved.
    QCoro::Task<bool> pick(ProfileEntity profile);
    // The keep-top dialog for a profile of count proxies, and its answer applied.
    QCoro::Task<void> choose(ProfileEntity profile, int count);
    // The regions of the profile's proxies with their counts, in display order.
    QCoro::Task<std::vector<RegionCount>> countries(ProfileEntity profile);

    // At start: puts back what a wake replaced when the run before ended with the hand-picking dialog open.
    QCoro::Task<void> restorePendingWake();

private:
    // Changes the stored override; false from change means nothing to save.
    using Change = std::function<bool(UserOverride&)>;
    // Answers whether the override is as asked: saved, or nothing to change. A failed save is logged.
    QCoro::Task<bool> update(QString id, Change change);
    QCoro::Task<std::vector<ProxyEntry>> entriesOf(const ProfileEntity& profile);
    // Whether the record of what a wake replaces is stored (or was already).
    QCoro::Task<bool> rememberWake(const UserOverride& before, const QString& id);
    QCoro::Task<void> forgetWake(const QString& id);

    // One save at a time, in call order.
    platform::Turns turns_;
};

extern const platform::NotifierProvider<KeepTopNotifier> keepTopNotifierProvider;
