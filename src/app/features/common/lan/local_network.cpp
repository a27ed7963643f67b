/*
 * Decides which addresses count as local and finds this machine's own address in that network. A
 * lookup takes text from a LanAddressSource, waits for it no longer than the given limit, and
 * parses it into a QHostAddress. lookUpLanIp wraps this for callback users, while findLanIp is
 * awaited directly. Failure, silence and unusable text all end as an empty optional, so callers
 * handle a single negative case.
 */
#include "features/common/lan/local_network.h"

#include "async/detached.h"
#include "async/wait_at_most.h"

#include <QPointer>
#include "korvanecore/korvane_core_service_provider.h"

namespace {

bool isLocalIpv4(quint32 ip) {
    const quint32 first = ip >> 24;
    const quint32 second = (ip >> 16) & 0xff;
    return first == 127 || first == 10 || (first == 169 && second == 254) || (first == 172 && second >= 16 && second <= 31) ||
           (first == 192 && second == 168);
}

class CoreLanAddressSource final : public LanAddressSource {
public:
    explicit CoreLanAddressSource(std::shared_ptr<KorvaneCoreService> core)
        : core_(std::move(core)) {}

    QCoro::Task<std::optional<QString>> ask() override {
        auto asking = core_->getLANIP()();
        const auto reply = co_await asking;
        if (!reply)
            co_return std::nullopt;
        co_return QString::fromStdString(reply->ip());
    }

private:
    std::shared_ptr<KorvaneCoreService> core_;
};

// The source and the callback are taken by value, so they live as long as the coroutine. The clock
// is held by reference and must outlast the lookup.
QCoro::Task<void> lookingUp(std::shared_ptr<LanAddressSource> source, platform::Clock& clock,
                            QPointer<QObject> receiver, std::function<void(std::optional<QHostAddress>)> found) {
    auto finding = findLanIp(std::move(source), clock);
    auto address = co_await finding;
    // The receiver may be destroyed while the lookup waits, so it is tested after the await and
    // not before.
    if (receiver)
        found(std::move(address));
}

} // namespace

void lookUpLanIp(std::shared_ptr<LanAddressSource> source, platform::Clock& clock, QObject* receiver,
                 std::function<void(std::optional<QHostAddress>)> found) {
    platform::startDetached(lookingUp(std::move(source), clock, QPointer<QObject>(receiver), std::move(found)));
}

bool isLocalNetwork(const QHostAddress& address) {
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped)
        return isLocalIpv4(ipv4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    static constexpr quint8 loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::equal(std::begin(loopback), std::end(loopback), bytes.c))
        return true;
    // The mask keeps the top two bits of the second byte, so fe80 up to febf match and fec0 does
    // not.
    const bool linkLocal = bytes.c[0] == 0xfe && (bytes.c[1] & 0xc0) == 0x80;
    // Dropping the lowest bit lets both fc and fd as first byte match.
    const bool uniqueLocal = (bytes.c[0] & 0xfe) == 0xfc;
    return linkLocal || uniqueLocal;
}

bool isReachableLanAddress(const std::optional<QHostAddress>& address) {
    return address && !address->isNull() && !address->isLoopback() && isLocalNetwork(*address);
}

std::shared_ptr<LanAddressSource> coreLanAddressSource(platform::Ref& ref) {
    return std::make_shared<CoreLanAddressSource>(ref.watch(korvaneCoreServiceProvider));
}

// Does not check that the address is a local one; isReachableLanAddress is the test for that.
QCoro::Task<std::optional<QHostAddress>> findLanIp(std::shared_ptr<LanAddressSource> source, platform::Clock& clock,
                                                   std::chrono::milliseconds limit) {
    std::optional<QString> text;
    try {
        auto asking = platform::waitAtMost(source->ask(), limit, clock);
        auto answer = co_await asking;
        // On a timeout there is no answer and text stays empty, so it leaves by the same exit as a
        // source that had nothing to say.
        if (answer)
            text = *answer;
    } catch (...) {
        co_return std::nullopt;
    }
    if (!text)
        co_return std::nullopt;
    QHostAddress address;
    // Only a plain address: no scope, no surrounding blanks, no host name.
    if (text->contains(u'%') || !address.setAddress(*text))
        co_return std::nullopt;
    co_return address;
}

const platform::Provider<std::shared_ptr<LanAddressSource>> lanAddressSourceProvider{
    "lanAddressSourceProvider", platform::Lifetime::keepAlive(), coreLanAddressSource};
