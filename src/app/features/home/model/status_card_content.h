#pragma once

#include "features/home/model/orvik_look.h"
#include "features/proxy/active/active_proxy_card.h"

#include <QString>

#include <optional>

class Translations;

// What the status card's left half says.
struct StatusCardContent {
    bool connected = false;
    // Read only when connected with an exit address; may be empty.
    std::optional<QString> countryCode;
    QString title;
    QString subtitle;

    bool operator==(const StatusCardContent&) const = default;
};

// Title: the country's name, else the server's display name, else the active profile's name, else "Location".
StatusCardContent statusCardContentOf(OrvikLook look, const std::optional<ActiveProxyCardData>& card,
                                      const std::optional<QString>& profileName, const Translations& t);

// The delay the pill shows: only while connected and only a valid one.
std::optional<qint64> delayPillOf(OrvikLook look, qint64 urlTestDelay);
