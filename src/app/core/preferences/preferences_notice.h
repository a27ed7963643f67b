#pragma once

#include "core/preferences/key_value_store.h"
#include "state/providers.h"

#include <QString>

#include <memory>

// What start-up has to tell the user about the preferences once the window shows (a damaged file moved aside, a
// migration that failed); empty when there is nothing to tell.
class PreferencesNoticeNotifier : public platform::Notifier<QString> {
public:
    QString build(platform::Ref&) override { return {}; }
    void tell(QString text) { setState(std::move(text)); }
};

extern const platform::NotifierProvider<PreferencesNoticeNotifier> preferencesNoticeProvider;

// The sentences, naming the kept copy of the file.
QString damagedPreferencesNotice(const QString& copy);
QString failedMigrationNotice(const QString& copy);
// Some settings could not be brought up to date and are back to their defaults; the rest were kept.
QString partlyMigratedNotice(const QString& copy);
// Why start-up stops when the preferences folder refuses writes: the folder and the system's reason.
QString unwritablePreferencesText(const QString& file, const QString& reason);
// Why start-up stops when the preferences file cannot be read; an empty reason: a folder is in its place.
QString unreadablePreferencesText(const QString& file, const QString& reason);

// Where the store's file was moved at start because it was damaged; empty when it was not.
QString damagedPreferencesCopy(const std::shared_ptr<KeyValueStore>& store);

// Tells the user by an error toast, once, when start-up left a notice and the root already shows toasts (otherwise
// the notice stays). Call once the root view exists.
void announcePreferencesNotice(platform::ProviderContainer& container);

// Tells the user by an error toast, in the window where the change was made, whenever a settings change is refused at
// run time (another instance kept the file locked, the folder cannot be written, the disk is full): the switch goes
// back and the sentence says why. Call once the root view exists.
void tellRefusedPreferenceWrites(platform::ProviderContainer& container);
