#pragma once

#include <QHostAddress>
#include <QString>

// An address of this machine or of its own networks: unspecified, loopback, link-local, private (10/8, 172.16/12,
// 192.168/16) or unique-local (fc00::/7), also in the IPv4-mapped form.
bool isLocalAddress(const QHostAddress& address);

// A host text that names such an address itself: an address literal of those ranges, "localhost" or a name under it.
bool namesLocalHost(const QString& host);
