#pragma once

#include <QByteArray>

#include <optional>

namespace host {

// The system's secure random source.
class SecureRandom {
public:
    virtual ~SecureRandom() = default;
    // count random bytes, or nothing when the source fails.
    virtual std::optional<QByteArray> bytes(int count) = 0;
    // A uniformly distributed number below upperBound (> 0), without modulo bias; nothing when the source fails.
    virtual std::optional<quint32> uniform(quint32 upperBound) = 0;
};

// getrandom(2): blocks only until the kernel's pool is first initialised, never after.
class SystemSecureRandom final : public SecureRandom {
public:
    std::optional<QByteArray> bytes(int count) override;
    std::optional<quint32> uniform(quint32 upperBound) override;
};

} // namespace host
