/*
 * Decides whether an argument may be passed on as a link and words the log line for one that may
 * not. The length is checked before anything is parsed, so oversized text never reaches QUrl.
 */
#include "link_filter.h"

#include <QUrl>

namespace host {

LinkRejection checkLink(const QString& arg) {
    // UTF-8 never takes fewer bytes than UTF-16 has units, so the first test spares converting a
    // hopeless argument. 40000 "é" pass it but fail the second with 80000 bytes.
    if (arg.size() > maxLinkBytes || arg.toUtf8().size() > maxLinkBytes)
        return LinkRejection::tooLong;
    const QUrl url(arg, QUrl::StrictMode);
    // Past this check arg starts with a scheme and its colon, which keeps the slice further down
    // in range.
    if (!url.isValid() || url.scheme().isEmpty())
        return LinkRejection::notALink;
    // QUrl gives schemes in lower case.
    if (!linkSchemes.contains(url.scheme()))
        return LinkRejection::otherScheme;
    // "korvane:settings" names no location: the part after the scheme must start with "//".
    if (!QStringView(arg).sliced(url.scheme().size() + 1).startsWith(u"//"))
        return LinkRejection::notALink;
    return LinkRejection::none;
}

QString describeRejection(LinkRejection rejection, qsizetype bytes) {
    const QString size = QString::number(bytes) + QStringLiteral(" bytes");
    switch (rejection) {
    case LinkRejection::none:
        return QString();
    case LinkRejection::tooLong:
        return QStringLiteral("dropped a link argument of ") + size + QStringLiteral(": longer than 64 KiB");
    case LinkRejection::notALink:
        return QStringLiteral("dropped an argument of ") + size + QStringLiteral(": not a link");
    case LinkRejection::otherScheme:
        return QStringLiteral("dropped a link argument of ") + size + QStringLiteral(": not a scheme of the client");
    }
    return QString();
}

} // namespace host
