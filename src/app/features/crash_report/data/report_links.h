#pragma once

#include "features/crash_report/model/crash_excerpt.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace report_links {

// The description (trimmed) and the crash's excerpt, the non-empty ones joined by "\n\n---\n\n".
QString mailBody(const QString& description, const std::optional<CrashExcerpt>& crash);
// mailto: the support address with subject and body percent-encoded (spaces as %20).
QUrl mailLink(const QString& subject, const QString& body);
// The pre-filled new issue of the project's tracker.
QUrl githubIssueUrl(const std::optional<CrashExcerpt>& crash, const QString& description, const QString& osVersion,
                    const std::optional<QString>& platform, const std::optional<QString>& version);

// Percent-encoding as a URI component: everything but letters, digits and -_.!~*'() (so a space is %20).
QByteArray encodeComponent(const QString& text);
// Form encoding of a query value: letters, digits and *-._ stay, a space is "+", the rest percent-encoded.
QByteArray encodeFormValue(const QString& text);

} // namespace report_links
