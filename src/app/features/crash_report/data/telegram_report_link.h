#pragma once

#include "core/app_info/release.h"
#include "features/app_update/model/install_kind.h"

#include <QString>
#include <QUrl>

#include <optional>

// The fields of the support bot's start parameter, in their order; an empty value leaves its field out.
struct TelegramReportFields {
    QString os;
    QString osVersion;
    QString version;
    QString packageMode;
    QString type;
    std::optional<QString> languageCode;
    std::optional<QString> arch;
};

namespace telegram_report {

inline constexpr qsizetype payloadLimit = 64;

// "key=value" pairs joined by ";" of the cleaned, non-empty fields, as unpadded Base64url.
QString encode(const TelegramReportFields& fields);
// The payload that fits into 64 characters: without the architecture, then without the language, then with the
// system version shortened from its end; the system, version, package mode and type are never dropped.
QString fitPayload(TelegramReportFields fields);
// The first "14", "14.2" or "14.2.1" in a system's version text, or empty.
QString versionNumberIn(const QString& osVersionText);
// "appstore" for the store channel; else by how the copy was installed: deb, appimage or other.
QString packageMode(Release release, InstallKind kind);

} // namespace telegram_report

// The link that opens the support bot with the system described in its start parameter.
QUrl telegramReportLink(const TelegramReportFields& fields);
// The link for this system: Linux, its version, the processor, the way this copy was installed.
QUrl telegramReportLinkFor(const QString& version, bool isCrash, const std::optional<QString>& languageCode,
                           Release release, InstallKind kind);
