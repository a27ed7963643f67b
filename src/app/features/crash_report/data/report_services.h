#pragma once

#include "features/crash_report/model/crash_excerpt.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The archive a report hands over, as the diagnostics export wrote it.
struct PreparedReport {
    bool encrypted = false;
    QString file;

    bool operator==(const PreparedReport&) const = default;
};

// What the problem-report dialog needs of the diagnostics: the archive, saving a copy, and the crash on offer.
class ReportServices {
public:
    virtual ~ReportServices() = default;

    // Writes the archive; onScrubbed runs once every entry the client hands over has had its addresses, domains
    // and keys taken out. Throws when the archive cannot be written.
    virtual QCoro::Task<PreparedReport> prepare(QString description, bool unencrypted,
                                                std::function<void()> onScrubbed) = 0;
    // Asks where to keep file and copies it there, with its own toasts; true when it was saved.
    virtual QCoro::Task<bool> saveAs(QString file) = 0;
    // The core crash on offer (its name and excerpt), none when none is offered.
    virtual std::optional<std::pair<QString, std::optional<CrashExcerpt>>> offeredCrash() = 0;
};

// The diagnostics export, the save dialog and the crash-report offer of this run.
std::shared_ptr<ReportServices> buildReportServices(platform::Ref& ref);

extern const platform::Provider<std::shared_ptr<ReportServices>> reportServicesProvider;
