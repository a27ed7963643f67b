#include "main_window.h"

#include "engine/guarded_application.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[]) {
    platform::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmarsh"));
    QApplication::setOrganizationName(QStringLiteral("Quillmarsh"));

    platform::ViewEngine engine;
    host::MainWindow window(engine);

    const QString appLibrary = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("libApp.so"));
    if (const QString error = engine.run(appLibrary); !error.isEmpty()) {
        QTextStream(stderr) << "Quillmarsh could not start its interface: " << error << Qt::endl;
        return 1;
    }
    window.show();
    return QApplication::exec();
}
