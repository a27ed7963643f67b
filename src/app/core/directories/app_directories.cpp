/*
 * Works out the application's folders from the platform's standard ones and makes sure that the
 * data folder exists before handing them on.
 */
#include "app_directories.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

PlatformFolders standardPlatformFolders() {
    // Qt derives this path from the organisation and application names, so those must be set
    // before the call.
    const auto data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return {data, QStandardPaths::writableLocation(QStandardPaths::TempLocation), data};
}

QCoro::Task<AppDirectoriesEntity> AppDirectories::build(platform::Ref ref) {
    const auto folders = ref.read(platformFoldersProvider);
    // Qt returns an empty path when it cannot determine a location; stopping here keeps an empty
    // base from turning into relative paths later.
    if (folders.applicationSupport.isEmpty() || folders.temporary.isEmpty())
        throw std::runtime_error("the platform reports no application-support or temporary folder");
    // mkpath also succeeds when the folder already exists, so later starts pass through. The
    // temporary folder is not created here.
    if (!QDir().mkpath(folders.applicationSupport))
        throw std::runtime_error("cannot create the application-support folder " +
                                 folders.applicationSupport.toStdString());
    co_return AppDirectoriesEntity{folders.applicationSupport, folders.temporary, folders.applicationSupport};
}

QCoro::Task<QString> AppDirectories::getDatabaseDirectory(PlatformFolders folders) {
    co_return folders.library;
}

const platform::Provider<PlatformFolders> platformFoldersProvider{
    "platformFoldersProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) { return standardPlatformFolders(); }};

const platform::AsyncNotifierProvider<AppDirectories> appDirectoriesProvider{"appDirectoriesProvider",
                                                                             platform::Lifetime::keepAlive()};
