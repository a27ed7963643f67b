/*
 * Resolves the text at the moment of showing, so the toast speaks the language loaded then; a null
 * tree ends the call like a missing one.
 */
#include "features/proxy/notifier/proxy_toast.h"

#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "gen/translations.h"

void toastProxyError(const platform::Ref& ref, QString (*text)(const Translations&)) {
    const auto translations = ref.read(translationsProvider);
    const auto* tree = translations.valueOrNull();
    if (!tree || !*tree)
        return;
    ref.read(inAppNotificationControllerProvider)->showErrorToast(text(**tree));
}
