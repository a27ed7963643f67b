#include "core/logger/log_path_resolver.h"

#include <QDir>

QString LogPathResolver::appFile() const {
    return QDir(workingDir_).filePath(QStringLiteral("app.log"));
}
