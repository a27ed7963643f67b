#pragma once

#include <QString>
#include <stdexcept>

// The key-value store refused to keep a value; thrown to callers whose change must not look stored.
class StoreWriteError : public std::runtime_error {
public:
    explicit StoreWriteError(const QString& key)
        : std::runtime_error("could not store [" + key.toStdString() + "]") {}
};
