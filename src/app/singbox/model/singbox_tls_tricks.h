/*
 * Declares a plain value record for TLS handshake settings, converted to and from JSON and
 * compared member by member, so new fields join the equality automatically.
 */
#pragma once

#include "singbox/model/option_json.h"

// The TLS tricks the core applies to outgoing handshakes.
struct SingboxTlsTricks {
    bool enableFragment = false;
    OptionalRange fragmentSize;
    OptionalRange fragmentSleep;
    bool mixedSniCase = false;
    bool enablePadding = false;
    OptionalRange paddingSize;

    static SingboxTlsTricks fromJson(const OrderedJson& json);
    OrderedJson toJson() const;
    QString toString() const;
    bool operator==(const SingboxTlsTricks&) const = default;
};
