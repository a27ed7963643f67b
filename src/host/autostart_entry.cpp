/*
 * Turns launch at login on or off through a desktop entry in the autostart folder. The file is the
 * only state: setEnabled writes or deletes it, and isEnabled reads it afresh each time, so changes
 * made by other programs are noticed. Problems are reported on stderr and as a false result.
 */
#include "autostart_entry.h"

#include "files/atomic_file.h"

#include "link_registration.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace host {

namespace {

void warn(const QString& message) {
    QTextStream(stderr) << "launch at login: " << message << Qt::endl;
}

// The value of key in the [Desktop Entry] group, or none.
std::optional<QString> entryValue(const QString& text, QStringView key) {
    bool inGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            // Each header switches the group on or off, so keys in other groups, such as desktop
            // actions, are ignored.
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Requiring a position above zero skips lines without "=" (-1) and lines with no key (0).
        // Only the first "=" splits, so "Exec=a=b" gives "a=b".
        if (equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed().toString();
    }
    return std::nullopt;
}

} // namespace

AutostartEntry::AutostartEntry(QString executable, QString folder)
    : executable_(std::move(executable))
    , folder_(std::move(folder)) {
    if (folder_.isEmpty())
        folder_ = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                      .filePath(QStringLiteral("autostart"));
}

QString AutostartEntry::path() const {
    return QDir(folder_).filePath(QStringLiteral("quillmarsh.desktop"));
}

QString AutostartEntry::entryText(const QString& executable) {
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Quillmarsh\nExec=") + quoteExecArgument(executable) +
           QStringLiteral("\nIcon=quillmarsh\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
}

bool AutostartEntry::isEnabled() const {
    QFile file(path());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        warn(QStringLiteral("cannot read ") + path() + QStringLiteral(", taking launch at login as off"));
        return false;
    }
    // The size is checked before reading, so an oversized file is refused, not cut short and half
    // parsed.
    if (file.size() > maxReadBytes) {
        warn(path() + QStringLiteral(" is too large to be a desktop entry, taking launch at login as off"));
        return false;
    }
    const QString text = QString::fromUtf8(file.read(maxReadBytes));
    if (!text.contains(QStringLiteral("[Desktop Entry]"))) {
        warn(path() + QStringLiteral(" is no desktop entry, taking launch at login as off"));
        return false;
    }
    // Under the desktop entry standard, Hidden=true makes an entry count as deleted.
    if (entryValue(text, u"Hidden").value_or(QString()).compare(u"true", Qt::CaseInsensitive) == 0)
        return false;
    // A missing key gives an empty text, which differs from "false", so the entry counts as
    // enabled.
    return entryValue(text, u"X-GNOME-Autostart-enabled").value_or(QString()).compare(u"false", Qt::CaseInsensitive) !=
           0;
}

bool AutostartEntry::setEnabled(bool enabled) const {
    if (!enabled) {
        // An entry that is already absent counts as success, so disabling twice is harmless.
        if (!QFile::exists(path()) || QFile::remove(path()))
            return true;
        warn(QStringLiteral("cannot remove ") + path());
        return false;
    }
    if (!QDir().mkpath(folder_)) {
        warn(QStringLiteral("cannot make ") + folder_);
        return false;
    }
    // A returned value is the failure message; none means the entry was written.
    if (const auto failure = platform::writeFileAtomically(path(), entryText(executable_).toUtf8())) {
        warn(*failure);
        return false;
    }
    return true;
}

} // namespace host
