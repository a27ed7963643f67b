#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace host {

// The install as the program finds it from its own executable: the folder of the executable stands for the
// application bundle, "resources" beside it (or share/quillmarsh of an installed tree) for its resource folder,
// and the core library beside it (or in lib/quillmarsh) for its private frameworks.
class AppBundle {
public:
    // The running program's own install (from /proc/self/exe).
    static AppBundle current();
    // An install whose executable is executablePath (tests point it at a made-up tree).
    static AppBundle forExecutable(const QString& executablePath);

    const QString& executablePath() const { return executable_; }
    // The folder of the executable: what the install script receives as the bundle path.
    QString bundlePath() const;
    // The resource folder, or empty when the install has none.
    QString resourceDir() const;
    // The folder holding the core library, or empty when neither place has it.
    QString privateLibraryDir() const;
    // The full path of a resource, or empty when there is no resource folder.
    QString resource(const QString& relativePath) const;

    // The bundle's information keys: "bundle-info.json" in the resource folder, a JSON object whose values are
    // texts or booleans. No file (or one that does not parse) means no keys.
    QVariantMap info() const;

private:
    explicit AppBundle(QString executable)
        : executable_(std::move(executable)) {}
    QString executable_;
};

inline constexpr char kCoreLibraryFileName[] = "libkorvane-core.so";
inline constexpr char kBundleInfoFileName[] = "bundle-info.json";

} // namespace host
