/*
 * Prepares texts for dialogs: mends links split by whitespace, picks the deep-search wording in
 * English or Persian, and reads a two-letter code from the end of a title.
 */
#include "core/router/dialog/consent_markdown.h"

#include "core/router/dialog/dialog_args.h"

#include <QRegularExpression>

QString repairMarkdownLinks(const QString& markdown) {
    // Matches only when an http or https address follows the bracket, so ordinary bracketed prose
    // keeps its space. The replacement puts the captured scheme back.
    static const QRegularExpression spacedLink(QStringLiteral(R"(\]\s+\((https?://))"));
    QString repaired = markdown;
    repaired.replace(spacedLink, QStringLiteral("](\\1"));
    return repaired;
}

// Both branches fill the fields by position and must keep the same order. Any language other than
// English gets the Persian text.
DeepSearchTexts deepSearchTexts(bool english, const QString& name) {
    if (english)
        return {QStringLiteral("Keep searching?"),
                name + QStringLiteral(" looked for a way through (a WARP endpoint or a Psiphon route) for a few minutes "
                                      "and found none. A deep search keeps looking with no time limit. It may take "
                                      "hours and use a lot of battery and CPU."),
                QStringLiteral("Not now"), QStringLiteral("Deep search")};
    return {QStringLiteral("جستجو ادامه پیدا کند؟"),
            name + QStringLiteral(" چند دقیقه دنبال راهی برای عبور (یک endpoint برای WARP یا یک مسیر Psiphon) گشت و چیزی پیدا نکرد. جستجوی عمیق بدون محدودیت زمانی به گشتن ادامه میدهد. ممکن است ساعتها طول بکشد و باتری و پردازندهی زیادی مصرف کند."),
            QStringLiteral("الان نه"), QStringLiteral("جستجوی عمیق")};
}

QString flagCodeOfTitle(const QString& title) {
    // The code must close the title, trailing spaces aside: "Berlin (de) " gives "DE", while
    // "Berlin (deu)" and "(de) Berlin" give an empty string.
    static const QRegularExpression code(QStringLiteral(R"(\(([A-Za-z]{2})\)\s*$)"));
    const auto match = code.match(title);
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}
