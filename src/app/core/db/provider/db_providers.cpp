/*
 * Creates the shared Db, handing it the temporary folder and a function that works out the
 * database directory when called.
 */
#include "core/db/provider/db_providers.h"

const platform::Provider<std::shared_ptr<Db>> dbProvider{
    "dbProvider", platform::Lifetime::keepAlive(), [](platform::Ref& ref) {
        const PlatformFolders folders = ref.read(platformFoldersProvider);
        return std::make_shared<Db>([folders] { return AppDirectories::getDatabaseDirectory(folders); },
                                    folders.temporary);
    }};
