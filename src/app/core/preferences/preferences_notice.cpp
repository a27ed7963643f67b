/*
 * Words the messages about damaged, unreadable or unwritable preferences and shows them as error
 * toasts. Start-up problems wait as text in preferencesNoticeProvider until
 * announcePreferencesNotice finds the root ready, shows them and clears them. Refused writes at
 * run time take another path: a listener on the file store shows a toast at once.
 */
#include "core/preferences/preferences_notice.h"

#include "core/notification/app_scaffold_messenger_key.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/json_file_key_value_store.h"
#include "core/preferences/shared_preferences_provider.h"
#include "gen/translations.h"

#include <QFileInfo>

namespace {

// Start-up meets these before it has read the user's language from the preferences: the built-in texts.
const TranslationsErrorsPreferencesEn& texts() {
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const Translations builtIn;
    return builtIn.errors().preferences();
}

} // namespace

QString damagedPreferencesNotice(const QString& copy) {
    return texts().damaged(copy);
}

QString failedMigrationNotice(const QString& copy) {
    // An empty copy means there is no path to name, so the sentence without one is chosen.
    return copy.isEmpty() ? texts().migrationFailed() : texts().migrationFailedKept(copy);
}

QString partlyMigratedNotice(const QString& copy) {
    return copy.isEmpty() ? texts().migratedInPart() : texts().migratedInPartKept(copy);
}

QString unwritablePreferencesText(const QString& file, const QString& reason) {
    return texts().notWritable(QFileInfo(file).absolutePath(), reason);
}

QString unreadablePreferencesText(const QString& file, const QString& reason) {
    return texts().unreadable(file, reason.isEmpty() ? texts().folderInPlace() : reason);
}

QString damagedPreferencesCopy(const std::shared_ptr<KeyValueStore>& store) {
    // Only the file store knows of a damaged copy; any other store, or a null pointer, gives an
    // empty text.
    const auto* file = dynamic_cast<const JsonFileKeyValueStore*>(store.get());
    return file ? file->damagedCopy() : QString();
}

void announcePreferencesNotice(platform::ProviderContainer& container) {
    // Asking first avoids creating the provider just to find it empty.
    if (!container.exists(preferencesNoticeProvider))
        return;
    const QString text = container.read(preferencesNoticeProvider);
    if (text.isEmpty() || !container.read(appScaffoldMessengerKeyProvider)->currentState())
        return;
    container.read(inAppNotificationControllerProvider)->showErrorToast(text);
    // Cleared only after the toast, so a second call shows nothing, while the early return above
    // keeps the notice for a later call.
    container.notifier(preferencesNoticeProvider).tell(QString());
}

void tellRefusedPreferenceWrites(platform::ProviderContainer& container) {
    const auto store = container.read(sharedPreferencesProvider);
    // While the store has no value yet, or is not a file store, no listener is set and a later
    // call is needed.
    auto* file = store.hasValue() ? dynamic_cast<JsonFileKeyValueStore*>(store.value().get()) : nullptr;
    if (!file)
        return;
    const QString folder = QFileInfo(file->path()).absolutePath();
    // The store belongs to the container: the listener never outlives it.
    file->setRefusalListener([&container, folder](bool locked) {
        // Read at each refusal, so the toast uses the language of that moment.
        const auto texts = container.read(translationsProvider);
        if (!texts.hasValue() || !container.read(appScaffoldMessengerKeyProvider)->currentState())
            return;
        const auto& preferences = texts.value()->errors().preferences();
        container.read(inAppNotificationControllerProvider)
            ->showErrorToast(locked ? preferences.changeNotSavedLocked() : preferences.changeNotSaved(folder));
    });
}

// Kept alive so that a notice told before anything listens is still there when the window shows.
const platform::NotifierProvider<PreferencesNoticeNotifier> preferencesNoticeProvider{
    "preferencesNoticeProvider", platform::Lifetime::keepAlive()};
