#pragma once

#include "core/model/optional_range.h"
#include "singbox/model/option_enums.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class Translations;

// What the WARP hop rows and their tuning sections show and how their texts become values; pure, so the views stay
// thin and the rules are tested with numbers.
namespace warp_options {

// The members a hop's preference bundle has (the extra-security hop: tunnel, licence key and MTU only).
struct BundleShape {
    bool endpoint = false;
    bool address = false; // clean IP and port
    bool scanner = false;
    bool noise = false;
    bool masque = false;
    bool awg = false;
};

// Which rows and sections of the hop are shown for its tunnel and endpoint.
struct Visibility {
    bool endpoint = false;
    bool addressAndPort = false;
    bool scanner = false;
    bool noise = false;
    bool masque = false;
    bool awg = false;

    bool operator==(const Visibility&) const = default;
};

Visibility visibility(const BundleShape& shape, WarpTunnel tunnel, WarpEndpointSource endpoint);

// "Auto" for 0, else the number (MTU, port and the number tiles).
QString autoOrNumber(qint64 value, const Translations& t);
// "Not set" when empty, else a mask that tells a secret is set without showing any of it.
QString maskedSecret(const QString& secret, const Translations& t);

// The port row: a port (1 to 65535, no leading zero) or nothing.
std::optional<qint64> parsePort(const QString& text);
// The MTU row: an integer, nothing for an empty or unreadable text.
std::optional<qint64> parseMtu(const QString& text);
// A number tile: trimmed; empty gives 0; an unreadable text nothing.
std::optional<qint64> parseNumberTile(const QString& text);
// A range row: the empty text gives the empty range, "n" or "n-m" that range, anything else nothing.
std::optional<OptionalRange> parseRangeRow(const QString& text);
// "Auto" for the empty range, else its text.
QString presentRange(const OptionalRange& range, const Translations& t);

// A list text split at every comma, pieces trimmed, empty pieces dropped.
QStringList splitList(const QString& text);
// The scanner's ports: the pieces that are ports, in order; the rest dropped one by one.
QList<qint64> parseScannerPorts(const QString& text);
QString joinPorts(const QList<qint64>& ports);

// The noise modes offered, in order, with the stored one appended when it is none of them.
QStringList noiseModeChoices(const QString& stored);
QString presentNoiseMode(const QString& mode, const Translations& t);
// The noise section differs from its defaults.
bool noiseCustomized(const OptionalRange& count, const OptionalRange& size, const OptionalRange& delay,
                     const QString& mode);

// The MASQUE HTTP versions ("auto", "h3", "h2"); an empty stored value counts as "auto".
QStringList httpVersionChoices();
QString presentHttpVersion(const QString& value, const Translations& t);

} // namespace warp_options
