/*
 * Chooses the status card's texts and its delay from the look, the proxy data and the profile
 * name. Each text has a chain of fallbacks, so the title and subtitle are filled in whatever is
 * still unknown.
 */
#include "features/home/model/status_card_content.h"

#include "core/utils/ip_mask.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/model/regions.h"
#include "gen/translations.h"

StatusCardContent statusCardContentOf(OrvikLook look, const std::optional<ActiveProxyCardData>& card,
                                      const std::optional<QString>& profileName, const Translations& t) {
    StatusCardContent content;
    content.connected = isLit(look);
    // Null unless the look is lit and there is card data, so data left from an earlier connection
    // is ignored. It points into card and is used only during this call.
    const kcore::OutboundInfo* server = content.connected && card ? &card->server : nullptr;
    const bool hasIp = server && OutboundInfoCard::hasIp(*server);
    if (hasIp)
        content.countryCode = QString::fromStdString(server->ipinfo().country_code());
    QString country;
    // A code without a known name stands for itself; an empty code leaves the country empty, and
    // the title falls back to the server's name.
    if (content.countryCode && !content.countryCode->isEmpty())
        country = countryName(content.countryCode->toUpper()).value_or(*content.countryCode);
    const QString serverName = server ? OutboundInfoCard::name(*server) : QString();
    if (!country.isEmpty())
        content.title = country;
    else if (!serverName.isEmpty())
        content.title = serverName;
    else if (profileName && !profileName->isEmpty())
        content.title = *profileName;
    else
        content.title = t.pages().home().location();
    if (!content.connected)
        content.subtitle = t.pages().home().notConnected();
    else if (hasIp)
        // Isolated left to right: in a right-to-left line the masked address would otherwise read backwards.
        content.subtitle = u'\u2066' + obscureIp(QString::fromStdString(server->ipinfo().ip())) + u'\u2069' +
                           QStringLiteral(" · ") + t.pages().home().secureChannel();
    else
        content.subtitle = t.pages().proxies().checkingIp();
    return content;
}

// An unlit look hides even a valid delay.
std::optional<qint64> delayPillOf(OrvikLook look, qint64 urlTestDelay) {
    if (!isLit(look) || !isValidDelay(urlTestDelay))
        return std::nullopt;
    return urlTestDelay;
}
