/*
 * Carries link texts from the host's channel to the router by way of one pending slot. A shared
 * source listens to the channel and fans each text out; listenForAppLinks stores it and calls
 * refresh, and handOffImportLink later offers an import link to the queue. The messenger must be
 * bound before the source provider is first read, because the source copies the pointer when it is
 * made and is then kept alive.
 */
#include "core/router/deep_linking/my_app_links.h"

#include "channel/event_channel.h"
#include "core/router/deep_linking/import_link_queue.h"

#include <QTimer>

#include <map>

namespace {

// Not owned here. A source created while this is null accepts listeners but never opens the
// channel.
platform::BinaryMessenger* boundMessenger = nullptr;

// The host's link channel, shared by every listener of the run: the channel takes one listener at a time, so the
// source listens once while anyone listens to it and hands each link text to all of them.
class ChannelAppLinksSource final : public AppLinksSource, public std::enable_shared_from_this<ChannelAppLinksSource> {
public:
    explicit ChannelAppLinksSource(platform::BinaryMessenger* messenger) : messenger_(messenger) {}

    platform::Stream<QString> links() override {
        // Streams and subscriptions hold the source weakly, so they do not prolong its life: once
        // it is gone, listening yields an empty subscription and cancelling does nothing.
        std::weak_ptr<ChannelAppLinksSource> weak = weak_from_this();
        return platform::Stream<QString>([weak](platform::Observer<QString> observer) {
            const auto self = weak.lock();
            if (!self)
                return platform::Subscription();
            const quint64 id = self->add(std::move(observer));
            return platform::Subscription([weak, id] {
                if (const auto source = weak.lock())
                    source->remove(id);
            });
        });
    }

private:
    quint64 add(platform::Observer<QString> observer) {
        // Ids count up and are not reused, so a late cancel cannot remove a newer listener. The
        // ordered map also means that links are delivered in the order the listeners joined.
        const quint64 id = ++lastId_;
        observers_.emplace(id, std::move(observer));
        // Only the first listener opens the channel; while it is active, later ones just join the
        // map.
        if (messenger_ && !channel_.isActive()) {
            const auto events =
                platform::EventChannel(*messenger_, QString::fromLatin1(kAppLinksChannel)).receiveBroadcastStream();
            channel_ = events.listen([this](const platform::EncodableValue& event) {
                if (!event.isString())
                    return;
                // A listener may stop listening while it is told.
                const auto observers = observers_;
                // Iterates over the copy but checks the live map: a listener removed by an earlier
                // one in this round is skipped, and one added during the round first hears the
                // next link.
                for (const auto& [key, each] : observers)
                    if (observers_.contains(key) && each.onData)
                        each.onData(event.toString());
            });
        }
        return id;
    }

    // The last listener to leave closes the channel, and the next add opens it again.
    void remove(quint64 id) {
        observers_.erase(id);
        if (observers_.empty())
            channel_.cancel();
    }

    platform::BinaryMessenger* messenger_;
    std::map<quint64, platform::Observer<QString>> observers_;
    quint64 lastId_ = 0;
    platform::Subscription channel_;
};

} // namespace

void AppLinksSource::bindMessenger(platform::BinaryMessenger* messenger) { boundMessenger = messenger; }

std::shared_ptr<AppLinksSource> channelAppLinksSource() {
    return std::make_shared<ChannelAppLinksSource>(boundMessenger);
}

platform::Stream<QString> myAppLinks(platform::Ref& ref) { return ref.watch(appLinksSourceProvider)->links(); }

// Empty text stands for no link, so storing an empty string amounts to clearing the slot.
std::optional<QString> PendingLink::take() {
    if (text_.isEmpty())
        return std::nullopt;
    return std::exchange(text_, QString());
}

platform::Subscription listenForAppLinks(platform::ProviderContainer& container, std::function<void()> refresh) {
    const auto pending = container.read(pendingLinkProvider);
    // Straight from the source rather than the provider's value: the same link clicked twice arrives twice.
    return container.read(appLinksSourceProvider)->links().listen([pending, refresh = std::move(refresh)](const QString& link) {
        // Stored before refresh runs, because the redirect that refresh triggers looks for the
        // link in this slot.
        pending->store(link);
        if (refresh)
            refresh();
    });
}

void handOffImportLink(platform::ProviderContainer& container, const QString& link) {
    // After the current frame: never from inside a build or the redirect.
    QTimer::singleShot(0, [&container, link] { container.read(importLinkQueueProvider)->offer(link); });
}

const platform::Provider<std::shared_ptr<AppLinksSource>> appLinksSourceProvider{
    "appLinksSourceProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<AppLinksSource> { return channelAppLinksSource(); }};

const platform::StreamProvider<QString> myAppLinksProvider{"myAppLinksProvider", platform::Lifetime::autoDispose(),
                                                           myAppLinks};

const platform::Provider<std::shared_ptr<PendingLink>> pendingLinkProvider{
    "pendingLinkProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::shared_ptr<PendingLink> { return std::make_shared<PendingLink>(); }};
