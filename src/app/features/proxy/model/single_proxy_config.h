#pragma once

#include <QString>

#include <optional>

// One proxy cut out of a configuration in the core's JSON format: the outbound (or endpoint) and every outbound it
// connects through, as a configuration the client imports like any other. The raw configuration is searched by
// base tag (narrowed by port, then host, while several match); then the generated one by exact tag. A port of 0 and
// an empty host narrow nothing. Bad input of any kind gives none; nothing throws. Linear in the texts; callers read
// configurations of megabytes off the GUI thread.
std::optional<QString> singleProxyConfig(const QString& tag, const QString& host, int port,
                                         const std::optional<QString>& generated = std::nullopt,
                                         const std::optional<QString>& raw = std::nullopt);
