#include "core/router/deep_linking/my_app_links.h"

#include <stdexcept>

void AppLinksSource::bindMessenger(platform::BinaryMessenger*) {}

std::shared_ptr<AppLinksSource> channelAppLinksSource() { throw std::logic_error("not built yet"); }

platform::Stream<QString> myAppLinks(platform::Ref& ref) { return ref.watch(appLinksSourceProvider)->links(); }

std::optional<QString> PendingLink::take() {
    if (text_.isEmpty())
        return std::nullopt;
    return std::exchange(text_, QString());
}

void handOffImportLink(platform::ProviderContainer&, const QString&) { throw std::logic_error("not built yet"); }

platform::Subscription listenForAppLinks(platform::ProviderContainer&, std::function<void()>) {
    throw std::logic_error("not built yet");
}
