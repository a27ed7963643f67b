#pragma once

#include "state/providers.h"

#include <QString>

// The application's folders; workingDir is the same folder as baseDir.
struct AppDirectoriesEntity {
    QString baseDir;
    QString tempDir;
    QString workingDir;

    bool operator==(const AppDirectoriesEntity&) const = default;
};

// Where the platform keeps things; a seam so tests run in a temporary folder.
struct PlatformFolders {
    QString applicationSupport;
    QString temporary;
    QString library;
};

// XDG folders: the application's data folder (support and database alike) and the temporary folder.
PlatformFolders standardPlatformFolders();

extern const platform::Provider<PlatformFolders> platformFoldersProvider;

class AppDirectories : public platform::AsyncNotifier<AppDirectoriesEntity> {
public:
    // Creates the application-support folder when it is missing; throws when that fails.
    QCoro::Task<AppDirectoriesEntity> build(platform::Ref ref) override;

    // The folder of the database file.
    static QCoro::Task<QString> getDatabaseDirectory(PlatformFolders folders = standardPlatformFolders());
};

extern const platform::AsyncNotifierProvider<AppDirectories> appDirectoriesProvider;
