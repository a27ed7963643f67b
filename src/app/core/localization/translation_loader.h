#pragma once

#include "core/localization/app_locale.h"
#include "core/localization/translation_module.h"

#include <QCoro/QCoroTask>

#include <array>
#include <memory>
#include <span>
#include <stdexcept>

// A language module that could not be loaded; AppLocale::build fails with it.
class TranslationLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds text trees: English at once, another language after its module is loaded. A module is loaded at most once
// per loader, and every build returns a new tree. AppLocale::build uses the shared loader, which lives for the run.
class TranslationLoader {
public:
    explicit TranslationLoader(std::span<const TranslationModule> modules = builtInTranslationModules());

    static TranslationLoader& shared();

    QCoro::Task<std::shared_ptr<const Translations>> build(AppLocale locale);

    // How many times the module of locale was loaded (0 or 1); English never loads.
    int loadCount(AppLocale locale) const;

private:
    const TranslationModule* load(AppLocale locale);

    std::span<const TranslationModule> modules_;
    std::array<const TranslationModule*, AppLocale::count> loaded_{};
    std::array<int, AppLocale::count> loadCounts_{};
};
