#pragma once

#include <QString>

namespace host {

// Launch at login on the desktop: an XDG autostart entry, <config>/autostart/quillmarsh.desktop. It is on while
// that file exists and does not say Hidden=true (or, for GNOME, X-GNOME-Autostart-enabled=false).
class AutostartEntry {
public:
    static constexpr qint64 maxReadBytes = 64 * 1024;

    // folder: the autostart folder (the XDG one when empty); executable: what the entry starts.
    explicit AutostartEntry(QString executable, QString folder = {});

    QString path() const;
    // A file that cannot be read, is too large or is no desktop entry counts as off (logged to stderr).
    bool isEnabled() const;
    // Writes the entry (atomically) or removes it; false when that failed.
    bool setEnabled(bool enabled) const;

    // The entry's text for the program.
    static QString entryText(const QString& executable);

private:
    QString executable_;
    QString folder_;
};

} // namespace host
