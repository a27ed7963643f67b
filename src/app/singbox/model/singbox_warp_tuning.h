#pragma once

#include "singbox/model/option_json.h"

// The tuning records of a WARP hop. Their integers pass to the core unchanged. Each is also stored on its own as
// JSON text; `orNull` gives none for the default record, so untouched tuning reaches the core as null.

// AmneziaWG tuning.
struct SingboxWarpAwgOption {
    qint64 jc = 0, jmin = 0, jmax = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    QString h1, h2, h3, h4, i1, i2, i3, i4, i5;

    static SingboxWarpAwgOption fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
    std::optional<SingboxWarpAwgOption> orNull() const;
    QString toString() const;
    bool operator==(const SingboxWarpAwgOption&) const = default;
};

// MASQUE tuning.
struct SingboxWarpMasqueOption {
    QString vhttp = QStringLiteral("auto");
    QString serverName;
    bool useIpv6 = false;
    qint64 udpTimeout = 0;
    qint64 udpKeepalive = 0;
    qint64 udpInitialPacketSize = 0;
    qint64 reconnectDelay = 0;
    bool tlsInsecure = false;
    bool tlsFragment = false;
    qint64 tlsFragmentFallbackDelay = 0;
    bool tlsRecordFragment = false;
    bool echEnabled = false;
    QString echConfig;
    QString echQueryServerName;

    static SingboxWarpMasqueOption fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
    std::optional<SingboxWarpMasqueOption> orNull() const;
    QString toString() const;
    bool operator==(const SingboxWarpMasqueOption&) const = default;
};

// The endpoint scanner of the unblocker hop.
struct SingboxWarpScannerOption {
    bool searchNoise = true;
    qint64 maxRtt = 0;
    qint64 timeout = 0;
    qint64 count = 0;
    qint64 concurrency = 0;
    QList<qint64> ports;
    QStringList cidrs;

    static SingboxWarpScannerOption fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
    std::optional<SingboxWarpScannerOption> orNull() const;
    QString toString() const;
    bool operator==(const SingboxWarpScannerOption&) const = default;
};

// "<Name>(a: 1, b: x, ...)" from a record's JSON, with the kebab keys in camel case; secrets are masked.
QString recordText(const char* name, const OrderedJson& json);
