#include "app_links_host.h"
#include "core_command.h"
#include "link_registration.h"
#include "main_window.h"
#include "single_instance.h"

#include "engine/guarded_application.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char* argv[]) {
    // "--tunnel", "tunnel" and "admin_bgservice" runs hand their command to the core library: no window, no engine.
    if (const auto command = host::coreCommandOf(argc, argv))
        return host::runCoreCommand(*command, argv[0], host::installedCoreLibrary());

    platform::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmarsh"));
    QApplication::setOrganizationName(QStringLiteral("Quillmarsh"));

    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.contains(QStringLiteral("--register-links")))
        return host::registerLinks(QApplication::applicationFilePath());

    // Links the desktop opened the program with; options are no links.
    QStringList links;
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1Char('-')))
            links.append(argument);
    host::SingleInstance instance(host::SingleInstance::defaultDirectory());
    const auto role = instance.start(links);
    if (role == host::SingleInstance::Role::forwarded)
        return 0;
    if (role == host::SingleInstance::Role::busy) {
        QTextStream(stderr) << "Quillmarsh is running but did not answer in time; try again." << Qt::endl;
        return 1;
    }

    // The link schemes reach this program without a manual --register-links; off the GUI thread, as it touches
    // files. The pool waits for it at exit.
    QThreadPool::globalInstance()->start(
        [executable = QApplication::applicationFilePath()] { host::ensureLinksRegistered(executable); });

    platform::ViewEngine engine;
    host::MainWindow window(engine);
    host::AppLinksHost appLinks(engine.hostMessenger());
    for (const QString& link : links)
        appLinks.offer(link);
    QObject::connect(&instance, &host::SingleInstance::argumentReceived, &appLinks, &host::AppLinksHost::offer);

    const QString appLibrary = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("libApp.so"));
    if (const QString error = engine.run(appLibrary); !error.isEmpty()) {
        QTextStream(stderr) << "Quillmarsh could not start its interface: " << error << Qt::endl;
        return 1;
    }
    // App shows the window itself once it has restored its geometry (and not at all on a silent start).
    return QApplication::exec();
}
