#pragma once

#include "async/stream.h"
#include "async/subscription.h"
#include "state/providers.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class BinaryMessenger;
} // namespace platform

// The host's incoming links: the event channel "quillmarsh/app_links" carries each link text the operating system
// handed to the program (its first launch's arguments and those later launches forwarded to it).
inline constexpr char kAppLinksChannel[] = "quillmarsh/app_links";

// Where incoming link texts come from. The default reads the host's channel on the messenger App was started with.
class AppLinksSource {
public:
    virtual ~AppLinksSource() = default;
    virtual platform::Stream<QString> links() = 0;

    // The entry point hands App's end of the host messenger here once; until then (and in tests) no link arrives.
    static void bindMessenger(platform::BinaryMessenger* messenger);
};

// The source over the bound messenger.
std::shared_ptr<AppLinksSource> channelAppLinksSource();

extern const platform::Provider<std::shared_ptr<AppLinksSource>> appLinksSourceProvider;

// The stream of link texts as the platform reports them; no filtering by scheme here.
platform::Stream<QString> myAppLinks(platform::Ref& ref);

extern const platform::StreamProvider<QString> myAppLinksProvider;

// The one pending link of the run: the last link that arrived and was not taken yet; a newer one replaces it.
class PendingLink {
public:
    void store(const QString& link) { text_ = link; }
    // The link, once: it is empty afterwards.
    std::optional<QString> take();
    bool isEmpty() const { return text_.isEmpty(); }
    // The slot itself, for the redirect's takeLink.
    QString& slot() { return text_; }

private:
    QString text_;
};

extern const platform::Provider<std::shared_ptr<PendingLink>> pendingLinkProvider;

// The link part of the router's refresh signal: each arriving link becomes the pending link, then refresh runs
// (the router's redirect takes it). It listens to the source itself, so a link that arrives twice in a row (the
// same link opened twice) is handled twice; the provider's value would not change. The subscription keeps the
// source listening.
platform::Subscription listenForAppLinks(platform::ProviderContainer& container, std::function<void()> refresh);

// Hands an import link to the add-profile sheet after the current frame: the sheet service confirms it with the
// user ("Add profile?") and then opens the sheet with the link, one link at a time (ImportLinkQueue).
void handOffImportLink(platform::ProviderContainer& container, const QString& link);
