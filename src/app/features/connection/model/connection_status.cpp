#include "features/connection/model/connection_status.h"

#include "gen/translations.h"

#include <QHashFunctions>

namespace {

template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

bool ConnectionStatus::isRunning() const {
    return is<Connected>() || is<Waiting>() || is<NoAvailableProxies>() || is<HotReloading>();
}

QString ConnectionStatus::format() const {
    return std::visit(Overloaded{
                          [](const Disconnected& d) -> QString {
                              return d.connectionFailure
                                         ? QStringLiteral("CONNECTION FAILURE: ") + d.connectionFailure->toString()
                                         : QStringLiteral("DISCONNECTED");
                          },
                          [](const Connecting&) -> QString { return QStringLiteral("CONNECTING"); },
                          [](const Waiting&) -> QString { return QStringLiteral("WAITING"); },
                          [](const NoAvailableProxies&) -> QString { return QStringLiteral("NO AVAILABLE PROXIES"); },
                          [](const Connected&) -> QString { return QStringLiteral("CONNECTED"); },
                          [](const Disconnecting&) -> QString { return QStringLiteral("DISCONNECTING"); },
                          [](const HotReloading&) -> QString { return QStringLiteral("HOT RELOADING"); },
                      },
                      value_);
}

QString ConnectionStatus::present(const Translations& t) const {
    const auto& texts = t.connection();
    return std::visit(Overloaded{
                          [&](const Disconnected&) -> QString { return texts.tapToConnect(); },
                          [&](const Connecting&) -> QString { return texts.connecting(); },
                          [&](const Waiting&) -> QString { return texts.waiting(); },
                          [&](const NoAvailableProxies&) -> QString { return texts.noAvailableProxies(); },
                          [&](const Connected&) -> QString { return texts.connected(); },
                          [&](const Disconnecting&) -> QString { return texts.disconnecting(); },
                          [&](const HotReloading&) -> QString { return texts.hotReloading(); },
                      },
                      value_);
}

QString ConnectionStatus::toString() const {
    return std::visit(Overloaded{
                          [](const Disconnected& d) -> QString {
                              return QStringLiteral("ConnectionStatus.disconnected(connectionFailure: ") +
                                     (d.connectionFailure ? d.connectionFailure->toString() : QStringLiteral("null")) +
                                     QLatin1Char(')');
                          },
                          [](const Connecting&) -> QString { return QStringLiteral("ConnectionStatus.connecting()"); },
                          [](const Waiting&) -> QString { return QStringLiteral("ConnectionStatus.waiting()"); },
                          [](const NoAvailableProxies&) -> QString {
                              return QStringLiteral("ConnectionStatus.noAvailableProxies()");
                          },
                          [](const Connected&) -> QString { return QStringLiteral("ConnectionStatus.connected()"); },
                          [](const Disconnecting&) -> QString { return QStringLiteral("ConnectionStatus.disconnecting()"); },
                          [](const HotReloading&) -> QString { return QStringLiteral("ConnectionStatus.hotReloading()"); },
                      },
                      value_);
}

size_t qHash(const ConnectionStatus& status, size_t seed) {
    seed = qHashMulti(seed, status.value().index());
    if (const auto* disconnected = std::get_if<Disconnected>(&status.value());
        disconnected && disconnected->connectionFailure)
        return qHash(*disconnected->connectionFailure, seed);
    return seed;
}
