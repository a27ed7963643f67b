#pragma once

#include "core/localization/app_locale.h"

#include <QStringView>

#include <memory>
#include <span>

class Translations;

// A language's module: its tree classes and lookup table, and the function that builds a new tree from them.
struct TranslationModule {
    AppLocale locale;
    QStringView name; // "translations_pt_BR"
    std::shared_ptr<const Translations> (*build)();
};

// The modules of the 29 languages besides English, compiled in (generated).
std::span<const TranslationModule> builtInTranslationModules();
