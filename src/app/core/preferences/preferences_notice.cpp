#include "core/preferences/preferences_notice.h"

#include "core/notification/app_scaffold_messenger_key.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/json_file_key_value_store.h"
#include "gen/translations.h"

#include <QFileInfo>

namespace {

// Start-up meets these before it has read the user's language from the preferences: the built-in texts.
const TranslationsErrorsPreferencesEn& texts() {
    static const Translations builtIn;
    return builtIn.errors().preferences();
}

} // namespace

QString damagedPreferencesNotice(const QString& copy) {
    return texts().damaged(copy);
}

QString failedMigrationNotice(const QString& copy) {
    return copy.isEmpty() ? texts().migrationFailed() : texts().migrationFailedKept(copy);
}

QString unwritablePreferencesText(const QString& file, const QString& reason) {
    return texts().notWritable(QFileInfo(file).absolutePath(), reason);
}

QString unreadablePreferencesText(const QString& file, const QString& reason) {
    return texts().unreadable(file, reason.isEmpty() ? texts().folderInPlace() : reason);
}

QString damagedPreferencesCopy(const std::shared_ptr<KeyValueStore>& store) {
    const auto* file = dynamic_cast<const JsonFileKeyValueStore*>(store.get());
    return file ? file->damagedCopy() : QString();
}

void announcePreferencesNotice(platform::ProviderContainer& container) {
    if (!container.exists(preferencesNoticeProvider))
        return;
    const QString text = container.read(preferencesNoticeProvider);
    if (text.isEmpty() || !container.read(appScaffoldMessengerKeyProvider)->currentState())
        return;
    container.read(inAppNotificationControllerProvider)->showErrorToast(text);
    container.notifier(preferencesNoticeProvider).tell(QString());
}

const platform::NotifierProvider<PreferencesNoticeNotifier> preferencesNoticeProvider{
    "preferencesNoticeProvider", platform::Lifetime::keepAlive()};
