/*
 * Judges an address by its bits alone and a host by its text, without a name lookup. The host
 * check handles the localhost names itself and leaves the rest to the address check.
 */
#include "core/http_client/local_address.h"

bool isLocalAddress(const QHostAddress& address) {
    if (address.isNull())
        return false;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        const auto in = [v4](quint32 network, int bits) { return (v4 >> (32 - bits)) == (network >> (32 - bits)); };
        return in(0x00000000, 8) || in(0x7f000000, 8) || in(0xa9fe0000, 16) || in(0x0a000000, 8) ||
               in(0xac100000, 12) || in(0xc0a80000, 16);
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    const bool unspecified = address == QHostAddress(QHostAddress::AnyIPv6);
    return unspecified || address.isLoopback() || (v6[0] & 0xfe) == 0xfc || (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80);
}

bool namesLocalHost(const QString& host) {
    // "localhost." is the same name, fully qualified.
    QString name = host.toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name == u"localhost" || name.endsWith(u".localhost"))
        return true;
    // Text that is no address literal gives a null address, hence false.
    return isLocalAddress(QHostAddress(name));
}
