#pragma once

#include <QString>

#include <optional>
#include <utility>

class Translations;

// The texts of the page a phone opens, in the computer's language when the server started.
struct PhoneImportTexts {
    struct Step {
        QString body;
        QString title;
    };
    Step confirm;
    Step copy;
    QString empty;
    QString footer;
    QString hint;
    QString intro;
    QString label;
    QString lang;
    Step network;
    Step paste;
    bool rtl = false;
    QString send;
    QString sent;
    QString sentTitle;
    QString title;

    // From the translation tree, for the language code (right to left for "ar", "fa", "he" and "ur").
    static PhoneImportTexts of(const Translations& texts, const QString& languageCode);
};

// The one HTML document of the phone import: four steps with the form, the sent notice or the error notice. Every
// inserted text is escaped; the page runs no script.
QString phoneImportPage(const PhoneImportTexts& texts, const QString& formTarget, const std::optional<QString>& error,
                        bool sent);

// &, <, >, ", ' and / as character references.
QString escapeHtml(const QString& text);
