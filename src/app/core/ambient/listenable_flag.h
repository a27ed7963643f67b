/*
 * Stores a boolean and signals a change after the new value is in place, so a listener that calls
 * value already reads it.
 */
#pragma once

#include <QObject>

// A boolean whose listeners hear only of real changes.
class ListenableFlag : public QObject {
    Q_OBJECT
public:
    explicit ListenableFlag(bool initial, QObject* parent = nullptr)
        : QObject(parent)
        , value_(initial) {}

    bool value() const { return value_; }
    void set(bool value) {
        if (value == value_)
            return;
        value_ = value;
        Q_EMIT changed(value);
    }

Q_SIGNALS:
    void changed(bool value);

private:
    bool value_;
};
