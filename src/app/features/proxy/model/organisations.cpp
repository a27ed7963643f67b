/*
 * Picks an organisation's badge by searching its name for each row's key word in turn; a name that
 * matches no row gives nullopt.
 */
#include "features/proxy/model/organisations.h"

#include <array>

namespace {

// In this order: the first match wins.
constexpr std::array<OrgIconData, 11> organisationTable{{
    {"cloudflare", 0xFFF38020, u'C'},
    {"hetzner", 0xFFD50C2D, u'H'},
    {"ovh", 0xFF123F6D, u'O'},
    {"azure", 0xFF0078D4, u'A'},
    {"amazon", 0xFF232F3E, u'a'},
    {"oracle", 0xFFF80000, u'O'},
    {"fastly", 0xFFFF282D, u'F'},
    {"digitalocean", 0xFF0080FF, u'D'},
    {"alibaba", 0xFFFF6A00, u'A'},
    {"google", 0xFF4285F4, u'G'},
    {"starlink", 0xFF000000, u'S'},
}};

} // namespace

std::optional<OrgIconData> organisationOf(const QString& organisation) {
    const QString lower = organisation.toLower();
    for (const auto& row : organisationTable) {
        // Only the text is lowered, so key words must be lower case: "Amazon.com, Inc." becomes
        // "amazon.com, inc." and finds "amazon".
        if (lower.contains(QLatin1String(row.keyWord)))
            return row;
    }
    return std::nullopt;
}
