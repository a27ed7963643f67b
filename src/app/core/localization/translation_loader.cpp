/*
 * Hands out a new text tree for a language, taking English directly and another language from its
 * module. The first build of a language searches the module list and remembers the entry by enum
 * value; later builds go straight to it.
 */
#include "core/localization/translation_loader.h"

#include "gen/translations.h"

#include <algorithm>

namespace {

std::size_t indexOf(AppLocale locale) { return static_cast<std::size_t>(AppLocale::Value(locale)); }

} // namespace

TranslationLoader::TranslationLoader(std::span<const TranslationModule> modules) : modules_(modules) {}

TranslationLoader& TranslationLoader::shared() {
    static TranslationLoader loader;
    return loader;
}

QCoro::Task<std::shared_ptr<const Translations>> TranslationLoader::build(AppLocale locale) {
    if (locale == AppLocale::en)
        co_return std::make_shared<const Translations>();
    const TranslationModule* module = loaded_[indexOf(locale)];
    if (!module)
        module = load(locale);
    co_return module->build();
}

const TranslationModule* TranslationLoader::load(AppLocale locale) {
    // The modules are compiled in, so loading resolves the module once and keeps it for later builds.
    const auto it = std::find_if(modules_.begin(), modules_.end(),
                                 [locale](const TranslationModule& module) { return module.locale == locale; });
    // Thrown inside the build coroutine, so the error reaches whoever awaits the task. Nothing has
    // been recorded yet, and a later build searches again.
    if (it == modules_.end())
        throw TranslationLoadError("translation module " + locale.moduleName().toStdString() + " is not available");
    // Points into the caller's modules, which the span does not own: they must outlive the loader.
    loaded_[indexOf(locale)] = &*it;
    ++loadCounts_[indexOf(locale)];
    return &*it;
}

int TranslationLoader::loadCount(AppLocale locale) const { return loadCounts_[indexOf(locale)]; }

QCoro::Task<std::shared_ptr<const Translations>> AppLocale::build() const {
    return TranslationLoader::shared().build(*this);
}
