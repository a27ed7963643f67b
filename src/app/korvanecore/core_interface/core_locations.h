#pragma once

#include <QString>
#include <optional>

// Where the core is: the companion executable when there is one, else the core library.
struct CoreLocations {
    std::optional<QString> executable;
    QString library;

    // QUILLMARSH_CORE_DIR, when set, is the only folder searched (a development build of the core). Otherwise the
    // executable "korvane-core" is looked for next to the running program, then in its private library folder
    // "../lib/quillmarsh"; the library "libkorvane-core.so" in the same two places, else by bare name through the
    // dynamic loader.
    static CoreLocations find();
    static CoreLocations in(const QString& programDir, const QString& overrideDir);
};
