#include "features/crash_report/model/crash_offer.h"

#include <algorithm>

namespace {
constexpr qint64 kRecentSeconds = 24 * 60 * 60;
}

QString seenKeyOf(const kcore::CrashReport& report) {
    const QString name = QString::fromStdString(report.name());
    if (report.source() == report.name())
        return name + QLatin1Char('@') + QString::fromStdString(report.crashed_at());
    return name;
}

std::optional<QDateTime> crashedAtOf(const kcore::CrashReport& report) {
    const QDateTime time = QDateTime::fromString(QString::fromStdString(report.crashed_at()), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

std::optional<kcore::CrashReport> reportToOffer(std::vector<kcore::CrashReport> reports, const QDateTime& now,
                                                const std::optional<QDateTime>& notBefore, const QString& lastSeen) {
    const QDateTime utcNow = now.toUTC();
    std::erase_if(reports, [&](const kcore::CrashReport& report) {
        if (!report.is_crash())
            return true;
        const auto at = crashedAtOf(report);
        if (!at)
            return false;
        if (at->msecsTo(utcNow) > kRecentSeconds * 1000)
            return true;
        return notBefore && *at <= *notBefore;
    });
    if (reports.empty())
        return std::nullopt;
    std::ranges::stable_sort(reports, {}, &kcore::CrashReport::crashed_at);
    const kcore::CrashReport& newest = reports.back();
    if (seenKeyOf(newest) == lastSeen)
        return std::nullopt;
    return newest;
}
