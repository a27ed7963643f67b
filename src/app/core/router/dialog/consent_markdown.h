#pragma once

#include <QString>

// A Markdown link written with white space between its label and its target ("[Terms] (https://…)", also across
// a line break) joined into a working link: every "]", white space, "(" and "http://" or "https://" becomes "](".
QString repairMarkdownLinks(const QString& markdown);

// The deep-search offer's texts: English when the English texts are in use, Persian for every other language.
struct DeepSearchTexts {
    QString title;
    QString message;
    QString notNow;
    QString deepSearch;
};
DeepSearchTexts deepSearchTexts(bool english, const QString& name);
