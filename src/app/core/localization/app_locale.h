#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class Translations;

namespace QCoro {
template <typename T>
class Task; // <QCoro/QCoroTask> is needed only where build() is awaited
} // namespace QCoro

// One of the 30 interface languages. The order of the values is the order of every search and of the supported
// locales; the value's name ("ptBr") is what the preferences store keeps.
class AppLocale {
public:
    enum Value : quint8 {
        en, am, ar, az, be, bn, de, es, fa, fr, hi, hy, id, it, kk,
        ko, ky, my, nl, ps, ptBr, ru, tg, tk, tr, uk, ur, uz, zhCn, zhTw,
    };
    static constexpr int count = 30;

    constexpr AppLocale(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    QString name() const;         // "ptBr"
    QString languageCode() const; // "pt"
    QString scriptCode() const;   // always empty: no value names a script
    QString countryCode() const;  // "BR", empty when the value has none
    QString tag() const;          // "pt_BR"; "en" for English
    QString moduleName() const;   // "translations_pt_BR"
    QString toString() const;     // "AppLocale.ptBr"
    QLocale platformLocale() const;

    static const std::array<AppLocale, count>& values();
    static std::optional<AppLocale> fromName(QStringView name);

    // A new text tree for this language. English completes at once; another language first loads its module
    // (once per run). Throws TranslationLoadError when the module cannot be loaded.
    QCoro::Task<std::shared_ptr<const Translations>> build() const;

private:
    Value value_;
};
