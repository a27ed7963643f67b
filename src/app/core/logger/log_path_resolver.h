#pragma once

#include <QString>

// Where the logs live: "app.log" in the working directory.
class LogPathResolver {
public:
    explicit LogPathResolver(QString workingDir)
        : workingDir_(std::move(workingDir)) {}

    QString appFile() const;

    bool operator==(const LogPathResolver&) const = default;

private:
    QString workingDir_;
};
