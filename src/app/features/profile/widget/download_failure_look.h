#pragma once

#include "core/theme/color_scheme.h"
#include "features/profile/model/profile_failure.h"
#include "features/profile/widget/profile_look.h"

#include <QColor>
#include <QString>

#include <optional>

class Translations;

// The download failure dialog's colours, marks and texts as pure functions.
namespace download_failure {

struct Tone {
    QColor container;
    QColor onContainer;
    QColor accent;

    bool operator==(const Tone&) const = default;
};

// By the side of the problem: provider tertiary, subscription primary, network error, unknown neutral.
Tone toneOf(DownloadProblemSide side, const ColorScheme& scheme);

enum class Mark { none, check, cross };

struct StopLook {
    QColor color;
    // The circle's fill opacity: 1 for the failed stop, else 0.12.
    double fillOpacity = 0.12;
    QColor iconColor;
    Mark mark = Mark::none;
    bool failed = false;

    bool operator==(const StopLook&) const = default;
};

// Stop i of the path device (0), internet (1), provider (2), given the failed stop.
StopLook stopLook(int stop, std::optional<int> failedStop, const Tone& tone, const ColorScheme& scheme);

struct ConnectorLook {
    QColor color;
    double opacity = 0.3;

    bool operator==(const ConnectorLook&) const = default;
};

// Connector k (1 joins stops 0 and 1, 2 joins 1 and 2).
ConnectorLook connectorLook(int connector, std::optional<int> failedStop, const Tone& tone, const ColorScheme& scheme);

// The third stop names the subscription for notFound and denied, the provider otherwise.
QString stopLabel(int stop, DownloadProblem problem, const Translations& t);
Glyph stopGlyph(int stop, DownloadProblem problem);

// "Where it stopped: <label>"; empty when the stop is unknown.
QString pathAccessibleText(DownloadProblem problem, const Translations& t);

// What "Copy details" puts on the clipboard.
QString copyText(const ProfileDownloadFailure& failure, const QString& title, const Translations& t);

// The technical box: the error code line and the detail, when there is one.
QString technicalText(const ProfileDownloadFailure& failure, const Translations& t);

} // namespace download_failure
