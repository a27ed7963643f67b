#include "core/localization/translations_provider.h"

#include "gen/translations.h"

#include <QCoro/QCoroTask>

QCoro::Task<std::shared_ptr<const Translations>> translations(platform::Ref ref) {
    const AppLocale locale = ref.watch(localePreferencesProvider);
    co_return co_await locale.build();
}

const Translations* loadedTranslations(platform::ProviderContainer& container) {
    const auto state = container.read(translationsProvider);
    const auto* tree = state.valueOrNull();
    return tree ? tree->get() : nullptr;
}

const platform::FutureProvider<std::shared_ptr<const Translations>> translationsProvider{
    "translationsProvider", platform::Lifetime::keepAlive(), translations};
