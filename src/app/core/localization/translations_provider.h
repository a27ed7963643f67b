#pragma once

#include "core/localization/locale_preferences.h"
#include "state/providers.h"

#include <functional>
#include <memory>

class Translations;

// The text tree of the chosen language; computed again whenever the language changes. Kept for the whole run.
QCoro::Task<std::shared_ptr<const Translations>> translations(platform::Ref ref);

extern const platform::FutureProvider<std::shared_ptr<const Translations>> translationsProvider;

// The text tree once it is loaded, else null; the tree lives as long as the provider's value.
const Translations* loadedTranslations(platform::ProviderContainer& container);

// Calls onNew with every newly loaded text tree other than the one `current` gives (the one a view was built with),
// so the view can take a new language.
platform::Subscription listenForNewTexts(platform::ProviderContainer& container,
                                         std::function<std::shared_ptr<const Translations>()> current,
                                         std::function<void(std::shared_ptr<const Translations>)> onNew);
