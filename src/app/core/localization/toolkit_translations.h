#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The toolkit's own texts of its standard controls (file dialogs, button boxes, context menus of text fields) in
// the interface language: Qt's translation catalogue for that language, installed in the application. A language
// the toolkit has no catalogue for gets its built-in English. Calling it again replaces the catalogue it installed.
namespace ToolkitTranslations {

// The folders searched, in order: Qt's own translations folder (Debian's qt6-translations-l10n).
QStringList defaultFolders();

// Installs the catalogue for the locale (trying its languages from most to least specific, "pt_BR" before "pt")
// and answers the file it installed, or the empty text when it fell back to English.
QString install(const QLocale& locale, const QStringList& folders = defaultFolders());

} // namespace ToolkitTranslations
