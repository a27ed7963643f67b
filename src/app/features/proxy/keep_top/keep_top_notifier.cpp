/*
 * Applies keep-top choices by editing the stored user override of a profile, and drives the two
 * dialogs that produce those choices. The saving operations hand a small change function to
 * update, which waits for its turn, loads the profile, applies the change, saves it and reconnects
 * if that profile is active. wakeAll first stores a wake record in the preferences; set, setTags
 * and restore remove it once their save succeeded, and restorePendingWake replays a leftover one.
 * The coroutines that use ref() after an await in the dialog flows check a QPointer first, as the
 * notifier may be gone by then.
 */
#include "features/proxy/keep_top/keep_top_notifier.h"

#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_path_resolver.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/keep_top/keep_top_proxies.h"
#include "features/proxy/keep_top/profile_proxies.h"

#include <QPointer>

#include <nlohmann/json.hpp>

namespace {

// What a wake replaced, as stored under the wake key.
struct WakeRecord {
    // Both optionals keep "not set" apart from a value, so that undoing a wake can also bring back
    // an unset field.
    QString profileId;
    std::optional<std::int64_t> keepTop;
    std::optional<QStringList> keepTags;
};

// Absent fields are written as null: a keepTop of 10 without tags for profile p1 gives
// {"profileId":"p1","keepTop":10,"keepTags":null}. wakeOf reads that null back as an unset field.
QString wakeText(const WakeRecord& record) {
    nlohmann::ordered_json json;
    json["profileId"] = record.profileId.toStdString();
    json["keepTop"] = record.keepTop ? nlohmann::ordered_json(*record.keepTop) : nlohmann::ordered_json();
    if (record.keepTags) {
        auto tags = nlohmann::ordered_json::array();
        for (const auto& tag : *record.keepTags)
            tags.push_back(tag.toStdString());
        json["keepTags"] = std::move(tags);
    } else {
        json["keepTags"] = nullptr;
    }
    return QString::fromStdString(json.dump());
}

// None for anything but a record written by wakeText.
std::optional<WakeRecord> wakeOf(const QString& text) {
    // parse and get throw on malformed text or a wrong type; caught below, a damaged record simply
    // counts as none.
    try {
        const auto json = nlohmann::ordered_json::parse(text.toStdString());
        // Without a profile id there is nothing to restore the fields to, so the whole record is
        // refused.
        if (!json.is_object() || !json.contains("profileId") || !json["profileId"].is_string())
            return std::nullopt;
        WakeRecord record{QString::fromStdString(json["profileId"].get<std::string>()), {}, {}};
        // A null or non-integer keepTop leaves the field unset instead of refusing the record.
        if (const auto keep = json.find("keepTop"); keep != json.end() && keep->is_number_integer())
            record.keepTop = keep->get<std::int64_t>();
        if (const auto tags = json.find("keepTags"); tags != json.end() && tags->is_array()) {
            QStringList list;
            for (const auto& tag : *tags) {
                if (tag.is_string())
                    list.append(QString::fromStdString(tag.get<std::string>()));
            }
            // An empty array becomes an empty list, not an unset field.
            record.keepTags = list;
        }
        return record;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

KeepTopNotifier::KeepTopNotifier() : AppLogger(QStringLiteral("KeepTopNotifier")) {}

platform::Unit KeepTopNotifier::build(platform::Ref&) {
    return {};
}

QCoro::Task<void> KeepTopNotifier::set(ProfileEntity profile, std::int64_t keep, std::optional<QStringList> countries,
                                       std::optional<bool> quick) {
    const QString id = profile.id();
    // The captures are copies because update runs the change only after it has waited for its turn
    // and loaded the profile.
    auto updating = update(id, [keep, countries, quick](UserOverride& next) {
        next.keepTop = keep;
        if (quick)
            next.keepTopQuick = *quick;
        // No countries leaves the saved regions alone, while an empty list is a value and clears
        // them.
        if (countries)
            next.keepTopCountries = *countries;
        // Hand-picked tags go before rank in keepsTop, so leaving them would hide the new keep
        // value.
        next.keepTags.reset();
        return true;
    });
    // The record of what the dialog changed stays until the override is saved: it is the only way back.
    if (!co_await updating)
        co_return;
    // An explicit choice replaces whatever a wake left to undo.
    auto forgetting = forgetWake(id);
    co_await forgetting;
}

QCoro::Task<void> KeepTopNotifier::setPinned(ProfileEntity profile, QString tag, bool pinned) {
    auto updating = update(profile.id(), [tag, pinned](UserOverride& next) {
        QStringList list = next.keepTopPinned.value_or(QStringList());
        // Cleaning duplicates is not a reason to save by itself: the cleaned list is stored only
        // if the tag really has to be added or removed.
        list.removeDuplicates();
        const bool had = list.contains(tag);
        // Pinning a tag already in the list, or unpinning one that is not, ends here without a
        // save or a reconnect.
        if (had == pinned)
            return false;
        if (pinned)
            list.append(tag);
        else
            list.removeAll(tag);
        next.keepTopPinned = list;
        return true;
    });
    co_await updating;
}

QCoro::Task<void> KeepTopNotifier::setTags(ProfileEntity profile, QStringList tags) {
    const QString id = profile.id();
    // Taken from the given profile, not from storage, where a wake has put -1. If keepTop was 10
    // before the wake, 10 is written back together with the new tags.
    const auto keepBefore = profile.userOverride() ? profile.userOverride()->keepTop : std::nullopt;
    auto updating = update(id, [tags, keepBefore](UserOverride& next) {
        next.keepTags = tags;
        next.keepTop = keepBefore;
        return true;
    });
    // The record of what the dialog changed stays until the override is saved: it is the only way back.
    if (!co_await updating)
        co_return;
    auto forgetting = forgetWake(id);
    co_await forgetting;
}

QCoro::Task<void> KeepTopNotifier::wakeAll(ProfileEntity profile) {
    const QString id = profile.id();
    // A profile without an override counts as one with all fields unset, which the record then
    // stores as nulls.
    const UserOverride before = profile.userOverride().value_or(UserOverride{});
    // Without the record a crash while woken would leave the profile woken for good: no record, no wake.
    auto remembering = rememberWake(before, id);
    if (!co_await remembering)
        co_return;
    auto updating = update(id, [](UserOverride& next) {
        // -1 is written as an explicit value: an unset keepTop would fall back to the header or to
        // 5 and keep only part of the proxies running.
        next.keepTop = -1;
        next.keepTags.reset();
        return true;
    });
    co_await updating;
}

QCoro::Task<void> KeepTopNotifier::restore(ProfileEntity profile) {
    const QString id = profile.id();
    const UserOverride before = profile.userOverride().value_or(UserOverride{});
    auto updating = update(id, [before](UserOverride& next) {
        // The optionals are copied as they are, so a keepTop that was unset before the wake is
        // unset again and the profile's header counts once more.
        next.keepTop = before.keepTop;
        next.keepTags = before.keepTags;
        return true;
    });
    // The record of what the dialog changed stays until the override is saved: it is the only way back.
    if (!co_await updating)
        co_return;
    auto forgetting = forgetWake(id);
    co_await forgetting;
}

QCoro::Task<void> KeepTopNotifier::restorePendingWake() {
    const auto prefs = ref().read(sharedPreferencesProvider);
    const auto* store = prefs.valueOrNull();
    // The preferences are not open, so nothing can be read; a stored record stays for a later
    // call.
    if (!store || !*store)
        co_return;
    const auto text = (*store)->get(QString::fromLatin1(wakeKey));
    const auto* stored = text ? std::get_if<QString>(&*text) : nullptr;
    const auto record = stored ? wakeOf(*stored) : std::nullopt;
    if (!record) {
        // Text that holds no usable record is removed, or it would be met again at every start.
        if (text) {
            auto removing = (*store)->remove(QString::fromLatin1(wakeKey));
            co_await removing;
        }
        co_return;
    }
    loggy().info(QStringLiteral("restoring keep top after a run that ended while its proxies were woken"));
    auto updating = update(record->profileId, [record](UserOverride& next) {
        next.keepTop = record->keepTop;
        next.keepTags = record->keepTags;
        return true;
    });
    // When the save fails the record stays, so the next start can try again.
    if (!co_await updating)
        co_return;
    auto forgetting = forgetWake(record->profileId);
    co_await forgetting;
}

QCoro::Task<bool> KeepTopNotifier::pick(ProfileEntity profile) {
    // The guard tells after each await whether this notifier still exists; ref() must not be used
    // once it is gone.
    QPointer self(this);
    auto reading = entriesOf(profile);
    auto entries = co_await reading;
    // Without entries the dialog would have nothing to choose from, so it is not opened.
    if (!self || entries.empty())
        co_return false;
    auto asking = ref().notifier(dialogNotifierProvider).showKeepTags(profile, std::move(entries));
    const auto tags = co_await asking;
    // A dismissed dialog and an empty choice are treated alike: nothing is stored here.
    if (!self || !tags || tags->isEmpty())
        co_return false;
    auto storing = setTags(std::move(profile), *tags);
    co_await storing;
    co_return true;
}

QCoro::Task<void> KeepTopNotifier::choose(ProfileEntity profile, int count) {
    QPointer self(this);
    // The dialog starts from a value it can show: with 30 proxies a stored 10 stays 10, while -1
    // or 50 becomes 5.
    const std::int64_t keep = dialogStartKeep(KeepTopProfile::keepTop(profile), count);
    const bool quick = KeepTopProfile::keepTopQuick(profile);
    const QStringList selected = KeepTopProfile::keepTopCountries(profile);
    auto counting = countries(profile);
    auto regions = co_await counting;
    if (!self)
        co_return;
    auto asking = ref().notifier(dialogNotifierProvider).showKeepTop(std::move(regions), count, selected, keep, quick);
    const auto answer = co_await asking;
    // Closing the dialog without an answer leaves the profile as it was.
    if (!self || !answer)
        co_return;
    // A keep of 0 is not saved: it is the answer that leads on to hand-picking, and the dialog's
    // countries and quick values are dropped with it.
    if (answer->keep == 0) {
        auto picking = pick(std::move(profile));
        co_await picking;
        co_return;
    }
    auto setting = set(std::move(profile), answer->keep, answer->countries, answer->quick);
    co_await setting;
}

QCoro::Task<std::vector<RegionCount>> KeepTopNotifier::countries(ProfileEntity profile) {
    QPointer self(this);
    auto reading = entriesOf(profile);
    const auto entries = co_await reading;
    if (!self)
        co_return {};
    const KeepTopGroup group = ref().read(keepTopGroupProvider);
    // The pointer leads into the group's message, which the local shared pointer keeps alive
    // during the count. With no group, countRegions gets null and works from the entries alone.
    const OutboundItems* items = group ? &group->items() : nullptr;
    co_return countRegions(entries, items);
}

QCoro::Task<std::vector<ProxyEntry>> KeepTopNotifier::entriesOf(const ProfileEntity& profile) {
    const QString path = ref().read(profilePathResolverProvider).file(profile.id());
    auto reading = readProfileProxies(path);
    co_return co_await reading;
}

// Every save of this class passes through here. The answer is about the stored override only: a
// profile that is not active still gives true, without a reconnect.
QCoro::Task<bool> KeepTopNotifier::update(QString id, Change change) {
    QPointer self(this);
    // The turn outlives the notifier if need be: a save may end after it.
    auto waitingTurn = turns_.next();
    // Held until the coroutine ends, so the load, the change and the save form one step. If two
    // calls could interleave, the later save would write back an override loaded before the
    // earlier one and lose its fields.
    const auto turn = co_await waitingTurn;
    if (!self)
        co_return false;
    auto reading = ref().readFuture(profileRepositoryProvider);
    const auto repository = co_await reading;
    if (!self)
        co_return false;
    auto loading = repository->getById(id)();
    const auto stored = co_await loading;
    if (!self)
        co_return false;
    // Two cases share this exit: the load failed, or it worked but found no such profile. The log
    // text tells them apart.
    if (!stored || !*stored) {
        loggy().warning(QStringLiteral("could not save keep top for the profile: ") +
                        (stored ? QStringLiteral("no such profile") : stored.error().toString()));
        co_return false;
    }
    const ProfileEntity& current = **stored;
    UserOverride next = current.userOverride().value_or(UserOverride{});
    // Nothing to change counts as success, so callers go on as after a save, but the connection is
    // not disturbed.
    if (!change(next))
        co_return true;
    auto saving = repository->setUserOverride(id, next)();
    const auto saved = co_await saving;
    if (!saved) {
        loggy().warning(QStringLiteral("could not save keep top for the profile: ") + saved.error().toString());
        co_return false;
    }
    if (!self)
        co_return true;
    auto reading2 = ref().readFuture(activeProfileProvider);
    const auto active = co_await reading2;
    // Only the active profile is reconnected; a change to another one must not interrupt the
    // running connection.
    if (!self || !active || active->id() != id)
        co_return true;
    // current was loaded before the save and still carries the old override, so the reconnect gets
    // a copy with the new one.
    const ProfileEntity updated = current.copyWith({.userOverride = Value<std::optional<UserOverride>>(std::in_place, next)});
    auto reconnecting = ref().notifier(connectionNotifierProvider).reconnect(updated);
    co_await reconnecting;
    co_return true;
}

QCoro::Task<bool> KeepTopNotifier::rememberWake(const UserOverride& before, const QString& id) {
    const auto prefs = ref().read(sharedPreferencesProvider);
    const auto* store = prefs.valueOrNull();
    if (!store || !*store) {
        loggy().warning(QStringLiteral("could not remember the keep-top setting before waking the proxies: the "
                                       "preferences are not open; the proxies stay as they are"));
        co_return false;
    }
    const QString key = QString::fromLatin1(wakeKey);
    // A second wake of the same profile keeps what the first one replaced.
    if (const auto text = (*store)->get(key); text && std::get_if<QString>(&*text)) {
        // By a second wake the stored override already holds keepTop -1; recording that would lose
        // the values to go back to.
        if (const auto record = wakeOf(std::get<QString>(*text)); record && record->profileId == id)
            co_return true;
    }
    // The key holds a single record, so one of another profile or unreadable text is overwritten
    // here.
    auto storing = (*store)->set(key, wakeText({id, before.keepTop, before.keepTags}));
    if (co_await storing)
        co_return true;
    loggy().warning(QStringLiteral(
        "could not remember the keep-top setting before waking the proxies; the proxies stay as they are"));
    co_return false;
}

QCoro::Task<void> KeepTopNotifier::forgetWake(const QString& id) {
    const auto prefs = ref().read(sharedPreferencesProvider);
    const auto* store = prefs.valueOrNull();
    if (!store || !*store)
        co_return;
    const QString key = QString::fromLatin1(wakeKey);
    const auto text = (*store)->get(key);
    if (!text)
        co_return;
    const auto* stored = std::get_if<QString>(&*text);
    const auto record = stored ? wakeOf(*stored) : std::nullopt;
    // A readable record of another profile stays, as its wake is still to be undone; an unreadable
    // one is of no use to anyone and goes too.
    if (!record || record->profileId == id) {
        auto removing = (*store)->remove(key);
        co_await removing;
    }
}

// Kept alive because turns_ belongs to the instance: a new notifier would not queue behind the
// saves of an earlier one.
const platform::NotifierProvider<KeepTopNotifier> keepTopNotifierProvider{"keepTopNotifierProvider",
                                                                          platform::Lifetime::keepAlive()};
