// The language files of assets/i18n against English: a file is either empty ("{}", every text falls back to English)
// or complete, with English's tree of keys and the same placeholders in each text.
#include "gen/translations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Calls the Persian builder directly, so no TranslationLoader takes part in the test that uses it.
std::shared_ptr<const Translations> buildTranslationsFa();

namespace {

// Gives an empty object when the file cannot be opened or its root is not a JSON object, so
// callers check separately what an empty result means to them.
QJsonObject readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The language files lie beside the English base file, whose path the build passes in as a macro.
QString i18nDir() {
    return QFileInfo(QStringLiteral(I18N_BASE_PATH)).absolutePath();
}

// Sorted, because a translation may put its placeholders in another order. Repeats are kept, so
// using {n} twice differs from using it once.
QStringList placeholders(const QString& text) {
    static const QRegularExpression placeholder(u"\\{(\\w+)\\}"_s);
    QStringList names;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        names.append(it.next().captured(1));
    names.sort();
    return names;
}

// Names the kind in words that also serve in the fault messages. Numbers, booleans and null all
// count as "other".
QString kindOf(const QJsonValue& value) {
    return value.isObject() ? u"a node"_s : value.isArray() ? u"a list"_s : value.isString() ? u"a text"_s : u"other"_s;
}

// Kind markers that name things rather than show text: a plural's count, a link's builder and a reference.
const QStringList kNameMarkers{u"@plural"_s, u"@link"_s, u"@ref"_s};
// The plural categories a language may choose from; each language uses just some of them.
const QStringList kPluralForms{u"zero"_s, u"one"_s, u"two"_s, u"few"_s, u"many"_s, u"other"_s};

// The root has an empty path, so its keys get no leading dot. List items use their index as key,
// as in "a.l.0".
QString joined(const QString& path, const QString& key) {
    return path.isEmpty() ? key : path + u'.' + key;
}

// Walks both trees and names each difference by its key path.
void compare(const QJsonValue& base, const QJsonValue& language, const QString& path, QStringList& faults) {
    // With different kinds there is nothing below to compare, so the walk ends here with a single
    // fault.
    if (kindOf(base) != kindOf(language)) {
        faults.append(path + u": "_s + kindOf(language) + u" where English has "_s + kindOf(base));
        return;
    }
    if (base.isString()) {
        const QString english = base.toString();
        const QString text = language.toString();
        // A text must be empty exactly where English is empty: an empty translation is a fault,
        // and so is one for a text that English leaves blank.
        if (english.isEmpty() != text.isEmpty())
            faults.append(path + (english.isEmpty() ? u": not empty as in English"_s : u": empty"_s));
        if (placeholders(english) != placeholders(text))
            faults.append(path + u": placeholders {"_s + placeholders(text).join(u"}, {"_s) +
                          u"} where English has {"_s + placeholders(english).join(u"}, {"_s) + u'}');
    } else if (base.isArray()) {
        const QJsonArray english = base.toArray();
        const QJsonArray items = language.toArray();
        if (english.size() != items.size())
            faults.append(path + u": "_s + QString::number(items.size()) + u" items where English has "_s +
                          QString::number(english.size()));
        // After a difference in length the items both lists have are still compared, so faults
        // inside them are reported as well.
        for (qsizetype i = 0; i < std::min(english.size(), items.size()); ++i)
            compare(english[i], items[i], joined(path, QString::number(i)), faults);
    } else if (base.isObject()) {
        const QJsonObject english = base.toObject();
        const QJsonObject node = language.toObject();
        // A plural text takes the forms of its own language's rules; each form keeps the placeholders of English's
        // form of that name, or else of English's "other".
        const bool plural = english.contains(u"@plural"_s);
        // The first pass starts from the language's keys and finds those English lacks. A plural
        // form such as "few" is allowed although English has just "one" and "other", and is then
        // checked against "other".
        for (const QString& key : node.keys()) {
            if (!english.contains(key) && !(plural && kPluralForms.contains(key)))
                faults.append(joined(path, key) + u": not a key in English"_s);
            else if (plural && !english.contains(key))
                compare(english[u"other"_s], node[key], joined(path, key), faults);
        }
        // The second pass starts from English's keys and finds the missing ones. A plural form may
        // be left out where the language does not need it, but "other" is required.
        for (const QString& key : english.keys()) {
            const QString at = joined(path, key);
            if (plural && kPluralForms.contains(key) && key != u"other"_s && !node.contains(key))
                continue;
            // Marker values are compared literally, because they are names the texts depend on: a
            // plural counting "count" would not match an English one counting "n". Everything else
            // is walked recursively.
            if (!node.contains(key))
                faults.append(at + u": missing"_s);
            else if (kNameMarkers.contains(key) && english[key] != node[key])
                faults.append(at + u": \""_s + node[key].toString() + u"\" where English has \""_s +
                              english[key].toString() + u'"');
            else if (!kNameMarkers.contains(key))
                compare(english[key], node[key], at, faults);
        }
    }
}

// Runs once for each language other than English, so a failure names its file.
class LanguageFile : public testing::TestWithParam<AppLocale> {};

TEST_P(LanguageFile, IsEmptyOrHasEnglishsKeysAndPlaceholders) {
    const QString path = QDir(i18nDir()).filePath(GetParam().tag() + u".json"_s);
    // Checked before reading, because readFile() would turn a missing file into an empty object,
    // which counts as an untranslated language below.
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    const QJsonObject language = readFile(path);
    if (language.isEmpty())
        return; // every text falls back to English
    const QJsonObject english = readFile(QStringLiteral(I18N_BASE_PATH));
    // An empty English tree would make every key of the language look like a surplus one.
    ASSERT_FALSE(english.isEmpty());
    QStringList faults;
    compare(english, language, {}, faults);
    // All faults are collected first and printed one per line, so a translator sees the whole list
    // in a single run.
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

std::vector<AppLocale> otherLanguages() {
    // Skips the first value, English, which is the base of the comparison. This relies on the
    // registry keeping English at the front.
    std::vector<AppLocale> locales(AppLocale::values().begin() + 1, AppLocale::values().end());
    return locales;
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageFile, testing::ValuesIn(otherLanguages()),
                         [](const testing::TestParamInfo<AppLocale>& param) {
                             // Test names allow underscores but not hyphens, and a tag such as
                             // pt_BR fits that.
                             return param.param.tag().toStdString();
                         });

// Tests compare() itself on two small trees, since the real files show no more than that it finds
// nothing to report.
TEST(LanguageFileCheck, NamesEachDifference) {
    const QJsonObject english = QJsonDocument::fromJson(R"({"a": {"t": "Hi {name}", "z": "",
        "p": {"@plural": "n", "one": "{n} day", "other": "{n} days"}, "l": ["x", "y"]}})")
                                    .object();
    const QJsonObject language = QJsonDocument::fromJson(R"({"a": {"t": "Salut {nom}", "z": "rien", "extra": "e",
        "p": {"@plural": "count", "few": "{count} jours"}, "l": ["x"]}})")
                                     .object();
    QStringList faults;
    compare(english, language, {}, faults);
    // compare() reports surplus keys before it walks the others, so sorting makes the expected
    // list independent of that order.
    faults.sort();
    // The plural node shows the special rules: "few" is measured against "other" and so expects
    // {n}, the missing "other" is a fault, and the missing "one" is not reported.
    EXPECT_EQ(faults,
              (QStringList{u"a.extra: not a key in English"_s, u"a.l: 1 items where English has 2"_s,
                           u"a.p.@plural: \"count\" where English has \"n\""_s,
                           u"a.p.few: placeholders {count} where English has {n}"_s, u"a.p.other: missing"_s,
                           u"a.t: placeholders {nom} where English has {name}"_s, u"a.z: not empty as in English"_s}));
}

// The generated Persian module overrides every English text, and its texts take their arguments.
TEST(PersianTexts, TranslateEveryKeyAndFillTheirArguments) {
    const auto tree = buildTranslationsFa();
    const Translations& t = *tree;
    EXPECT_EQ(t.locale(), AppLocale::fa);
    // As many entries as a default-built tree means that no text is left to fall back.
    EXPECT_EQ(t.entries().size(), Translations().entries().size());
    EXPECT_EQ(t.common().appTitle(), u"Quillmarsh"_s);
    EXPECT_EQ(t.pages().proxies().delay().result(85), u"تأخیر: 85ms"_s);
    // Zero is worded per text: an interval of 0 days is empty, while the update text below has a
    // sentence of its own for 0.
    EXPECT_EQ(t.common().interval().day(0), QString());
    EXPECT_EQ(t.common().interval().day(3), u"3 روز"_s);
    EXPECT_EQ(t.pages().settings().routing().appBasedRouting().autoSelection().updated(0),
              u"امروز به‌روز شد"_s);
    EXPECT_EQ(
        t.dialogs().newVersion().msg(),
        u"نسخهٔ تازه‌ای از Quillmarsh آمده است. اکنون به‌روزرسانی شود؟"_s);
    // The region phrase is built first and passed as an argument into the sentence, so both texts
    // must fit together in the translation.
    const auto& keepTop = t.pages().proxies().keepTop();
    EXPECT_EQ(keepTop.thenFastest(5, keepTop.inRegions(u"X"_s)),
              u"پس از آزمون، فقط 5 پراکسی سریع‌تر در X روشن می‌مانند."_s);
}

} // namespace
