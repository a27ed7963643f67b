/*
 * Provides one long-lived profile data source, built over the database that dbProvider gives.
 */
#include "features/profile/data/profile_data_providers.h"

const platform::Provider<std::shared_ptr<ProfileDataSource>> profileDataSourceProvider{
    "profileDataSourceProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref& ref) { return std::make_shared<ProfileDataSource>(ref.watch(dbProvider)); }};
