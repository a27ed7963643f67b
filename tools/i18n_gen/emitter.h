#pragma once

#include "text_tree.h"

#include <map>
#include <string>
#include <vector>

namespace i18n_gen {

// A language to emit: its tag ("pt_BR") and its parsed, checked tree.
struct Language {
    std::string tag;
    Member tree;
};

// Generated files by name (relative to the output folder).
using Files = std::map<std::string, std::string>;

// The English tree: gen/translations.h, gen/translations_en.cpp and one gen/translations_en_<section>.cpp a section.
void emitBase(const Member& base, Files& files);

// The modules of the other languages, all in gen/translation_languages.cpp: per language its tree classes, its
// lookup table and buildTranslations<Suffix>() (inside nameSpace, if set), then, withRegistry, the registry
// builtInTranslationModules().
void emitLanguages(const std::vector<Language>& languages, const Member& base, const std::string& nameSpace,
                   bool withRegistry, Files& files);

} // namespace i18n_gen
