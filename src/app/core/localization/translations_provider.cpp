/*
 * Loads the text tree of the chosen locale and hands it to code that holds a provider container.
 * loadedTranslations takes what is there now without waiting, while listenForNewTexts passes on
 * trees that arrive later.
 */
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
    // Null covers two cases: no value yet, or a value whose shared pointer is empty.
    return tree ? tree->get() : nullptr;
}

platform::Subscription listenForNewTexts(platform::ProviderContainer& container,
                                         std::function<std::shared_ptr<const Translations>()> current,
                                         std::function<void(std::shared_ptr<const Translations>)> onNew) {
    return container.listen(translationsProvider, [current = std::move(current), onNew = std::move(onNew)](
                                                      const platform::AsyncValue<std::shared_ptr<const Translations>>& state) {
        const auto* loaded = state.isLoading() ? nullptr : state.valueOrNull();
        // Trees are compared by address, and current is asked again at each event, so the check
        // follows whichever tree is in use then.
        if (loaded && *loaded && *loaded != current())
            onNew(*loaded);
    });
}

const platform::FutureProvider<std::shared_ptr<const Translations>> translationsProvider{
    "translationsProvider", platform::Lifetime::keepAlive(), translations};
