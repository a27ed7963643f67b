#pragma once

#include <QString>
#include <QStringList>

class Translations;

// The add-profile sheet's rules, without widgets.
namespace add_profile {

// The extensions the file picker offers: texts and archives, and images holding a QR code.
QStringList pickableExtensions();

enum class FileKind { text, archive, image };
// By the file's extension, in any case.
FileKind kindOf(const QString& fileName);
// The profile's name for an archive: the file name without a final ".zip" in any case.
QString archiveName(const QString& fileName);

// Files are read up to this size; a larger one is cut and then refused by the add as it stands.
inline constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;

// The button size of the options page for a sheet of width W: three tiles and four gaps of 16.
double buttonSize(double width);
// The sheet's height share: the content (buttons, the phone panel and 84 for the bar) over the height H, at most 1.
double sheetHeightShare(double width, double height, double phonePanelHeight, bool freeList);

// "Auto", "5 hours", "1 day " (a trailing blank), "1 day 6 hours".
QString intervalText(int hours, const Translations& t);

} // namespace add_profile
