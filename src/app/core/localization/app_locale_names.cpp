/*
 * Finds the display name and the flag of a language by searching one table for its tag. The
 * functions that take an AppLocale go through its tag, so both ways share the same rows and the
 * same fallbacks.
 */
#include "core/localization/app_locale_names.h"

#include <array>

namespace {

struct LocaleLabel {
    const char16_t* tag;
    const char16_t* name;
    // A country code, which can look like another language's tag: Amharic "am" has the flag "et",
    // while Armenian "hy" has the flag "am".
    const char16_t* flag;
};

// There is one row more than there are languages: plain "zh" is the tag of no AppLocale, but can
// be asked for as text. A new language needs a row here under the spelling its tag() gives, or it
// is shown as "Unknown".
constexpr std::array<LocaleLabel, 31> labels{{
    {u"ar", u"العربية", u"sa"},
    {u"en", u"English", u"gb"},
    {u"es", u"Spanish", u"es"},
    {u"fa", u"فارسی", u"ir"},
    {u"fr", u"Français", u"fr"},
    {u"id", u"Indonesian", u"id"},
    {u"ko", u"한국어", u"kr"},
    {u"nl", u"Nederlands", u"nl"},
    {u"pt_BR", u"Portuguese (Brazil)", u"br"},
    {u"ru", u"Русский", u"ru"},
    {u"tk", u"Türkmençe", u"tm"},
    {u"tr", u"Türkçe", u"tr"},
    {u"zh", u"中文 (中国)", u"cn"},
    {u"zh_CN", u"中文 (中国)", u"cn"},
    {u"zh_TW", u"中文 (台湾)", u"tw"},
    {u"be", u"Беларуская", u"by"},
    {u"am", u"አማርኛ", u"et"},
    {u"ur", u"اردو", u"pk"},
    {u"ps", u"پښتو", u"af"},
    {u"bn", u"বাংলা", u"bd"},
    {u"uz", u"Oʻzbekcha", u"uz"},
    {u"az", u"Azərbaycan dili", u"az"},
    {u"kk", u"Қазақша", u"kz"},
    {u"my", u"မြန်မာဘာသာ", u"mm"},
    {u"ky", u"Кыргызча", u"kg"},
    {u"tg", u"Тоҷикӣ", u"tj"},
    {u"hy", u"Հայերեն", u"am"},
    {u"uk", u"Українська", u"ua"},
    {u"hi", u"हिन्दी", u"in"},
    {u"de", u"Deutsch", u"de"},
    {u"it", u"Italiano", u"it"},
}};

const LocaleLabel* labelFor(QStringView tag) {
    for (const auto& label : labels) {
        // Case and separator count: "pt_BR" is found, while "pt-BR" and "pt" are not.
        if (tag == QStringView(label.tag))
            return &label;
    }
    return nullptr;
}

} // namespace

QString localeNameForTag(QStringView tag) {
    const auto* label = labelFor(tag);
    return label ? QString::fromUtf16(label->name) : QStringLiteral("Unknown");
}

QString flagCountryCodeForTag(QStringView tag) {
    const auto* label = labelFor(tag);
    return label ? QString::fromUtf16(label->flag) : QString();
}

QString localeName(AppLocale locale) {
    return localeNameForTag(locale.tag());
}

QString flagCountryCode(AppLocale locale) {
    return flagCountryCodeForTag(locale.tag());
}
