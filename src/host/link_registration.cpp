/*
 * Installs a desktop entry and an icon so that the desktop opens the client's links with this
 * program. desktopEntry fills a template from the resources, and writeFile puts the results on
 * disk. ensureLinksRegistered compares first and writes only what differs, while registerLinks
 * writes unconditionally, reports problems and waits for the database tool. Both take the entry
 * and icon paths from the same helpers, so they agree on where the files are.
 */
#include "link_registration.h"

#include "files/atomic_file.h"
#include "link_filter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace host {

namespace {

// Characters that make an Exec argument need quotes.
const QString reservedInExec = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

} // namespace

QString quoteExecArgument(const QString& argument) {
    QString text = argument;
    // Exec reads "%" as the start of a field code, so it is doubled even when no quotes follow:
    // "/opt/50%/app" becomes "/opt/50%%/app".
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    const bool needsQuotes = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return reservedInExec.contains(c); });
    if (!needsQuotes)
        return text;
    QString quoted;
    // Going character by character keeps added backslashes from being escaped again. "/opt/a $b"
    // ends up in the file as "/opt/a \\$b" inside quotes, and a single backslash as four.
    for (const QChar c : text) {
        // Inside quotes: ", `, $ and \ take a backslash, and the string escape doubles every backslash again.
        if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString desktopEntry(const QString& executable) {
    QFile file(QStringLiteral(":/assets/linux/quillmarsh.desktop.in"));
    // The empty text reaches both callers as a failure: ensureLinksRegistered tests for it, and
    // registerLinks relies on writeFile refusing empty data.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    // Each type ends in a semicolon, the last one too, as lists in desktop entries do:
    // "x-scheme-handler/quillmarsh;x-scheme-handler/korvane;" and so on.
    QString types;
    for (const QString& scheme : linkSchemes)
        types += QStringLiteral("x-scheme-handler/") + scheme + QLatin1Char(';');
    text.replace(QStringLiteral("@EXEC@"), quoteExecArgument(executable));
    text.replace(QStringLiteral("@MIME_TYPES@"), types);
    return text;
}

// "/usr/share/applications" gives "/usr/share/icons/hicolor/scalable/apps/quillmarsh.svg".
QString iconPathFor(const QString& applicationsDir) {
    // By text: the folders need not exist yet (QDir::cdUp would stay put then).
    return QDir::cleanPath(applicationsDir + QStringLiteral("/../icons/hicolor/scalable/apps/quillmarsh.svg"));
}

namespace {

QByteArray iconData() {
    QFile icon(QStringLiteral(":/assets/linux/quillmarsh.svg"));
    return icon.open(QIODevice::ReadOnly) ? icon.readAll() : QByteArray();
}

// Written whole or not at all.
bool writeFile(const QString& path, const QByteArray& data) {
    // Empty data stands for a resource that could not be read; refusing it keeps an existing good
    // file from being replaced by an empty one.
    if (data.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    // The result is negated: writeFileAtomically returns something that tests false on success.
    return !platform::writeFileAtomically(path, data);
}

bool installIcon(const QString& path) {
    return writeFile(path, iconData());
}

// At most a few kilobytes are read: anything longer is not the file this program writes.
bool holds(const QString& path, const QByteArray& expected) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != expected.size())
        return false;
    // Asking for one byte more than expected makes a file that grew after the size check compare
    // unequal.
    return file.read(expected.size() + 1) == expected;
}

QString entryPathFor(const QString& applicationsDir) {
    return QDir(applicationsDir).filePath(QStringLiteral("quillmarsh.desktop"));
}

} // namespace

LinkRegistration ensureLinksRegistered(const QString& executable, QString applicationsDir) {
    if (applicationsDir.isEmpty())
        applicationsDir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QByteArray entry = desktopEntry(executable).toUtf8();
    const QByteArray icon = iconData();
    if (applicationsDir.isEmpty() || entry.isEmpty())
        return LinkRegistration::failed;
    const QString entryPath = entryPathFor(applicationsDir);
    const QString iconPath = iconPathFor(applicationsDir);
    const bool entryCurrent = holds(entryPath, entry);
    const bool iconCurrent = holds(iconPath, icon);
    if (entryCurrent && iconCurrent)
        return LinkRegistration::current;
    // Only the outdated file is rewritten. The entry goes first, and if it fails the icon is not
    // tried.
    if ((!entryCurrent && !writeFile(entryPath, entry)) || (!iconCurrent && !writeFile(iconPath, icon)))
        return LinkRegistration::failed;
    // The tool runs after the files are in place because it builds its cache from the folder's
    // contents. Whether it is found or starts does not change the result.
    if (const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")); !tool.isEmpty())
        QProcess::startDetached(tool, {applicationsDir});
    return LinkRegistration::written;
}

int registerLinks(const QString& executable, QString applicationsDir, std::chrono::milliseconds toolTimeout) {
    QTextStream err(stderr);
    if (applicationsDir.isEmpty())
        applicationsDir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (applicationsDir.isEmpty() || !QDir().mkpath(applicationsDir)) {
        err << "Quillmarsh found no applications folder to register its links in." << Qt::endl;
        return 1;
    }
    const QString path = entryPathFor(applicationsDir);
    if (!writeFile(path, desktopEntry(executable).toUtf8())) {
        err << "Quillmarsh could not write " << path << Qt::endl;
        return 1;
    }
    // Without its icon the entry still works; the desktop shows a generic one.
    if (const QString icon = iconPathFor(applicationsDir); !installIcon(icon))
        err << "Quillmarsh could not write its icon " << icon << Qt::endl;
    // The entry is in place by now, so a tool that is absent, slow or reports an error still gives
    // exit code 0.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty())
        return 0;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(tool, {applicationsDir});
    // The timeout applies to starting and to finishing separately: with the default of 10 seconds
    // this can block for about 20, plus one more after the kill.
    if (!process.waitForStarted(static_cast<int>(toolTimeout.count())) ||
        !process.waitForFinished(static_cast<int>(toolTimeout.count()))) {
        process.kill();
        process.waitForFinished(1000);
        err << "update-desktop-database did not finish; the links work once the desktop reads the folder again."
            << Qt::endl;
        return 0;
    }
    return 0;
}

} // namespace host
