/*
 * Turns a download problem into the colours, glyphs and texts that the failure dialog shows. The
 * functions keep no state. Stops count from 0 to 2 along the path, and a connector carries the
 * number of the stop it leads to. The side picks the tone, and the failed stop then decides which
 * parts of the path look passed, failed or not reached.
 */
#include "features/profile/widget/download_failure_look.h"

#include "gen/translations.h"

namespace download_failure {

Tone toneOf(DownloadProblemSide side, const ColorScheme& s) {
    switch (side) {
    case DownloadProblemSide::provider:
        return {s.tertiaryContainer, s.onTertiaryContainer, s.tertiary};
    case DownloadProblemSide::subscription:
        return {s.primaryContainer, s.onPrimaryContainer, s.primary};
    case DownloadProblemSide::network:
        return {s.errorContainer, s.onErrorContainer, s.error};
    case DownloadProblemSide::unknown:
        break;
    }
    // Reached for the unknown side, and gives neutral surface colours instead of blaming one side.
    return {s.surfaceContainerHighest, s.onSurfaceVariant, s.outline};
}

StopLook stopLook(int stop, std::optional<int> failedStop, const Tone& tone, const ColorScheme& scheme) {
    StopLook look;
    // The test for an empty value comes first, so the comparisons below can read the stop. With
    // failed stop 1, stop 0 gets a check, stop 1 the cross, and stop 2 stays neutral without a
    // mark.
    if (!failedStop || stop > *failedStop) {
        look.color = scheme.outline;
    } else if (stop < *failedStop) {
        look.color = profile_look::successGreen(scheme);
        look.mark = Mark::check;
    } else {
        look.color = tone.accent;
        look.mark = Mark::cross;
        look.failed = true;
        look.fillOpacity = 1;
    }
    // Has to follow the branches, since it depends on both failed and color: the failed circle is
    // filled solid, so its icon takes the container colour to stand out.
    look.iconColor = look.failed ? tone.container : look.color;
    return look;
}

ConnectorLook connectorLook(int connector, std::optional<int> failedStop, const Tone& tone, const ColorScheme& scheme) {
    // With failed stop 2, connector 1 is green and connector 2 has the accent; with failed stop 0,
    // both stay faint.
    if (!failedStop || *failedStop < connector)
        return {scheme.outline, 0.3};
    if (connector < *failedStop)
        return {profile_look::successGreen(scheme), 0.8};
    return {tone.accent, 0.8};
}

QString stopLabel(int stop, DownloadProblem problem, const Translations& t) {
    const auto& path = t.errors().download().path();
    if (stop == 0)
        return path.device();
    if (stop == 1)
        return path.internet();
    // The last stop is named after the subscription when the fault lies there, and after the
    // provider otherwise; stopGlyph makes the same choice.
    if (problem.side() == DownloadProblemSide::subscription)
        return t.errors().download().side().subscription();
    return path.provider();
}

Glyph stopGlyph(int stop, DownloadProblem problem) {
    if (stop == 0)
        return Glyph::smartphone;
    if (stop == 1)
        return Glyph::publicGlobe;
    return problem.side() == DownloadProblemSide::subscription ? Glyph::confirmationNumber
                                                               : Glyph::dns;
}

QString pathAccessibleText(DownloadProblem problem, const Translations& t) {
    // Without a failed stop the result is empty.
    const auto failed = problem.failedStop();
    if (!failed)
        return {};
    return t.errors().download().path().title() + QStringLiteral(": ") + stopLabel(*failed, problem, t);
}

QString copyText(const ProfileDownloadFailure& failure, const QString& title, const Translations& t) {
    const DownloadProblemText text = failure.problem.text(t, failure.statusCode);
    const Presentation presented = failure.present(t);
    // A missing message leaves the text ending after the problem's title and a blank line.
    return title + QStringLiteral("\n\n") + text.title + QStringLiteral("\n\n") + presented.message.value_or(QString());
}

QString technicalText(const ProfileDownloadFailure& failure, const Translations& t) {
    QString text = t.errors().download().errorCode() + QStringLiteral(": ") + failure.problem.code(failure.statusCode);
    if (!failure.detail.isEmpty())
        text += QStringLiteral("\n") + failure.detail;
    return text;
}

} // namespace download_failure
