/*
 * Binds the ProfileCore interface to the core service. The provider builds one adapter around the
 * service it watches, and the adapter moves the arguments on and returns the service's task as it
 * is, so results and failures reach the profile store unchanged.
 */
#include "features/profile/data/profile_core.h"

#include "korvanecore/korvane_core_service_provider.h"

namespace {

// The profile store's core calls, straight through to the core service.
class CoreServiceProfileCore final : public ProfileCore {
public:
    explicit CoreServiceProfileCore(std::shared_ptr<KorvaneCoreService> service)
        : service_(std::move(service)) {}

    Task<platform::Unit> changeOptions(SingboxConfigOption options) override {
        return service_->changeOptions(std::move(options));
    }
    Task<platform::Unit> validateConfigByPath(QString configPath, QString tempPath) override {
        return service_->validateConfigByPath(std::move(configPath), std::move(tempPath));
    }
    Task<QString> generateFullConfigByPath(QString configPath) override {
        return service_->generateFullConfigByPath(std::move(configPath));
    }

private:
    // Shared ownership: the service lives at least as long as this adapter.
    std::shared_ptr<KorvaneCoreService> service_;
};

} // namespace

std::shared_ptr<ProfileCore> buildProfileCore(platform::Ref& ref) {
    return std::make_shared<CoreServiceProfileCore>(requireCoreService(ref.watch(korvaneCoreServiceProvider)));
}

const platform::Provider<std::shared_ptr<ProfileCore>> profileCoreProvider{
    "profileCoreProvider", platform::Lifetime::keepAlive(), buildProfileCore};
