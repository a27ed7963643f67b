#include "core/localization/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// The installed catalogue is a child of the application under this name, so a second call finds and replaces it.
const QString kTranslatorName = QStringLiteral("toolkitTranslations");

} // namespace

namespace ToolkitTranslations {

QStringList defaultFolders() {
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString install(const QLocale& locale, const QStringList& folders) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return QString();
    if (auto* previous = app->findChild<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(previous);
        delete previous;
    }
    // English is the toolkit's own language: no catalogue.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return QString();
    auto* translator = new QTranslator(app);
    translator->setObjectName(kTranslatorName);
    for (const QString& folder : folders) {
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return translator->filePath();
        }
    }
    delete translator;
    return QString();
}

} // namespace ToolkitTranslations
