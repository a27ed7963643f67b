#include "core/preferences/preferences_notice.h"

#include "core/notification/app_scaffold_messenger_key.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/json_file_key_value_store.h"

#include <QFileInfo>

QString damagedPreferencesNotice(const QString& copy) {
    return QStringLiteral("Your settings file was damaged and could not be read, so every setting is back to its "
                          "default. The damaged file was kept as %1.")
        .arg(copy);
}

QString failedMigrationNotice(const QString& copy) {
    if (copy.isEmpty())
        return QStringLiteral("Your settings could not be brought up to date, so every setting shows its default "
                              "for now.");
    return QStringLiteral("Your settings could not be brought up to date, so every setting shows its default. They "
                          "stay stored until you change a setting, and a copy was kept as %1.")
        .arg(copy);
}

QString unwritablePreferencesText(const QString& file, const QString& reason) {
    return QStringLiteral("Quillmarsh cannot save its settings: the folder %1 cannot be written (%2). Make it "
                          "writable or free some space, then start Quillmarsh again.")
        .arg(QFileInfo(file).absolutePath(), reason);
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
