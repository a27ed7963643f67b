#pragma once

#include <QString>
#include <QStringList>

namespace host {

// The link schemes the program registers with the desktop and passes on to App, in order. App keeps the same list
// for its router; the two sides share no code, so both lists change together.
inline const QStringList linkSchemes{QStringLiteral("quillmarsh"), QStringLiteral("korvane"), QStringLiteral("v2ray"),
                                     QStringLiteral("v2rayn"),     QStringLiteral("v2rayng"), QStringLiteral("clash"),
                                     QStringLiteral("clashmeta"),  QStringLiteral("sing-box")};

// A forwarded or command-line argument longer than this (UTF-8 bytes) is never read as a link.
inline constexpr qsizetype maxLinkBytes = 64 * 1024;

// Why an argument is not passed on as a link; none when it is.
enum class LinkRejection { none, tooLong, notALink, otherScheme };

// Whether arg is a link App should get: at most maxLinkBytes, an absolute URI with "//" after one of linkSchemes.
LinkRejection checkLink(const QString& arg);

// Text for the log line of a dropped argument; never the argument itself (a link may hold a subscription token).
QString describeRejection(LinkRejection rejection, qsizetype bytes);

} // namespace host
