#include "features/crash_report/data/telegram_report_link.h"

#include "features/crash_report/data/report_destinations.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QUrlQuery>

namespace telegram_report {

namespace {

QString cleaned(const QString& value) {
    static const QRegularExpression removed(QStringLiteral("[^A-Za-z0-9._-]"));
    QString text = value;
    return text.remove(removed);
}

} // namespace

QString encode(const TelegramReportFields& fields) {
    const std::pair<const char*, std::optional<QString>> entries[] = {
        {"os", fields.os},         {"ov", fields.osVersion}, {"v", fields.version},     {"pm", fields.packageMode},
        {"t", fields.type},        {"l", fields.languageCode}, {"a", fields.arch},
    };
    QStringList pieces;
    for (const auto& [key, value] : entries) {
        if (!value)
            continue;
        const QString text = cleaned(*value);
        if (!text.isEmpty())
            pieces << QString::fromLatin1(key) + u'=' + text;
    }
    return QString::fromLatin1(
        pieces.join(u';').toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString fitPayload(TelegramReportFields fields) {
    QString payload = encode(fields);
    if (payload.size() <= payloadLimit)
        return payload;
    fields.arch.reset();
    payload = encode(fields);
    if (payload.size() <= payloadLimit)
        return payload;
    fields.languageCode.reset();
    payload = encode(fields);
    while (payload.size() > payloadLimit && !fields.osVersion.isEmpty()) {
        fields.osVersion.chop(1);
        payload = encode(fields);
    }
    return payload;
}

QString versionNumberIn(const QString& osVersionText) {
    static const QRegularExpression pattern(QStringLiteral(R"(\d+(\.\d+){0,2})"));
    return pattern.match(osVersionText).captured(0);
}

QString packageMode(Release release, InstallKind kind) {
    if (release == Release::appStore)
        return QStringLiteral("appstore");
    switch (kind) {
    case InstallKind::linuxDeb:
        return QStringLiteral("deb");
    case InstallKind::linuxAppImage:
        return QStringLiteral("appimage");
    default:
        return QStringLiteral("other");
    }
}

} // namespace telegram_report

QUrl telegramReportLink(const TelegramReportFields& fields) {
    QUrl link(QStringLiteral("https://t.me/") + report_destinations::botHandle());
    // Base64url needs no escaping.
    link.setQuery(QStringLiteral("start=") + telegram_report::fitPayload(fields));
    return link;
}

QUrl telegramReportLinkFor(const QString& version, bool isCrash, const std::optional<QString>& languageCode,
                           Release release, InstallKind kind) {
    return telegramReportLink({QStringLiteral("linux"), telegram_report::versionNumberIn(QSysInfo::productVersion()),
                               version, telegram_report::packageMode(release, kind),
                               isCrash ? QStringLiteral("c") : QStringLiteral("b"), languageCode,
                               QSysInfo::currentCpuArchitecture()});
}
