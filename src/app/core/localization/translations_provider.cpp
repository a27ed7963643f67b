#include "core/localization/translations_provider.h"

#include "gen/translations.h"

#include <QCoro/QCoroTask>

QCoro::Task<std::shared_ptr<const Translations>> translations(platform::Ref ref) {
    const AppLocale locale = ref.watch(localePreferencesProvider);
    co_return co_await locale.build();
}
