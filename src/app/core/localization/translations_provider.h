#pragma once

#include "core/localization/locale_preferences.h"
#include "state/providers.h"

#include <memory>

class Translations;

// The text tree of the chosen language; computed again whenever the language changes. Kept for the whole run.
QCoro::Task<std::shared_ptr<const Translations>> translations(platform::Ref ref);

extern const platform::FutureProvider<std::shared_ptr<const Translations>> translationsProvider;

// The text tree once it is loaded, else null; the tree lives as long as the provider's value.
const Translations* loadedTranslations(platform::ProviderContainer& container);
