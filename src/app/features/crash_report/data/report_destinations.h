#pragma once

#include <QString>
#include <QUrl>

// Where reports go: the maker's support bot, mail address and issue tracker (values of this build).
namespace report_destinations {

inline QString botHandle() {
    return QStringLiteral("quillmarsh_bot");
}
inline QString supportMail() {
    return QStringLiteral("support@quillmarsh.app");
}
inline QUrl newIssuePage() {
    return QUrl(QStringLiteral("https://github.com/Dunmoral/quillmarsh/issues/new"));
}

} // namespace report_destinations
