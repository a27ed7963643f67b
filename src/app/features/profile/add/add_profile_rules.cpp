/*
 * Works out the sheet's file kinds, names, sizes and interval texts from the arguments alone; the
 * tile size feeds the height share, so the sheet and its tiles stay in proportion.
 */
#include "features/profile/add/add_profile_rules.h"

#include "gen/translations.h"

#include <QFileInfo>

#include <algorithm>

namespace add_profile {

QStringList pickableExtensions() {
    return {QStringLiteral("txt"),  QStringLiteral("json"), QStringLiteral("yaml"), QStringLiteral("yml"),
            QStringLiteral("conf"), QStringLiteral("ovpn"), QStringLiteral("zip"),  QStringLiteral("png"),
            QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("bmp"),  QStringLiteral("gif"),
            QStringLiteral("webp")};
}

// Looks at the last suffix only, never at the content. Unknown or missing extensions count as
// text.
FileKind kindOf(const QString& fileName) {
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QStringLiteral("zip"))
        return FileKind::archive;
    static const QStringList images = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                       QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("webp")};
    return images.contains(extension) ? FileKind::image : FileKind::text;
}

QString archiveName(const QString& fileName) {
    QString name = QFileInfo(fileName).fileName();
    // Removes one suffix at most: "Work.ZIP" becomes "Work" and "a.zip.zip" becomes "a.zip".
    if (name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

double buttonSize(double width) {
    // A width of 360 gives 296 / 3 = 98.67; below 64 the result is held at 0 rather than going
    // negative.
    return std::max(0.0, (width - 64) / 3);
}

double sheetHeightShare(double width, double height, double phonePanelHeight, bool freeList) {
    // Avoids dividing by zero for a window without height.
    if (height <= 0)
        return 1;
    // The extra 16 is the gap above the panel, counted only when there is one. A 120 high panel at
    // 360 by 700 gives 98.67 + 136 + 84 = 318.67, a share of about 0.46.
    const double phone = phonePanelHeight > 0 ? phonePanelHeight + 16 : 0;
    const double content = buttonSize(width) + phone + 84 + (freeList ? 180 : 0);
    return std::min(1.0, content / height);
}

QString intervalText(int hours, const Translations& t) {
    const auto& interval = t.common().interval();
    if (hours <= 0)
        return t.common().auto_();
    if (hours < 24)
        return interval.hour(hours);
    return interval.day(hours / 24) + QStringLiteral(" ") + interval.hour(hours % 24);
}

} // namespace add_profile
