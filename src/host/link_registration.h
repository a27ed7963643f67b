#pragma once

#include <QString>

#include <chrono>

namespace host {

// The desktop entry that makes the program the handler of the client's link schemes: the template
// (assets/linux/quillmarsh.desktop.in) with the program's path, quoted for the Exec key, and one
// x-scheme-handler type per scheme.
QString desktopEntry(const QString& executable);

// An argument as the Exec key of a desktop entry needs it: quoted when it holds a reserved character, with the
// string escapes applied, and "%" doubled.
QString quoteExecArgument(const QString& argument);

// Where the entry's icon goes for a given applications folder.
QString iconPathFor(const QString& applicationsDir);

// `quillmarsh --register-links`: writes quillmarsh.desktop into applicationsDir (the XDG applications folder when
// empty), the program's icon into the icon theme folder beside it (<applicationsDir>/../icons/hicolor/scalable/apps,
// the XDG layout) and, when update-desktop-database is installed, runs it on that folder (bounded wait). Returns
// the process's exit code; messages go to stderr.
int registerLinks(const QString& executable, QString applicationsDir = {},
                  std::chrono::milliseconds toolTimeout = std::chrono::milliseconds(10000));

// What ensureLinksRegistered found and did.
enum class LinkRegistration { current, written, failed };

// At every start: registers the links as `--register-links` does when the entry or its icon is missing or differs
// from what this program writes (an entry left by another build points at another executable), and does nothing
// when both are current. Quiet: no messages; update-desktop-database, when installed, is started without waiting.
LinkRegistration ensureLinksRegistered(const QString& executable, QString applicationsDir = {});

} // namespace host
