/*
 * Puts prompts for incoming links in single file. The first offer starts a detached loop; later
 * ones only append to the waiting list, which the loop empties from the front. A set asking_ means
 * a loop is running, so there is never a second one.
 */
#include "core/router/deep_linking/import_link_queue.h"

#include "async/detached.h"
#include "async/uncaught_error.h"
#include "core/logger/logger.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"

ImportLinkQueue::Offer ImportLinkQueue::offer(const QString& link) {
    // Checked before the size limit, so a repeated link is not counted as dropped. With one link
    // asked and four waiting, a sixth different link is dropped.
    if (asking_ == link || waiting_.contains(link))
        return Offer::duplicate;
    if (asking_) {
        if (waiting_.size() >= maxWaiting) {
            ++dropped_;
            return Offer::dropped;
        }
        waiting_.append(link);
        return Offer::queued;
    }
    // Must be set before the loop starts, because the loop's condition reads it.
    asking_ = link;
    platform::startDetached(askInTurn());
    return Offer::asked;
}

QCoro::Task<void> ImportLinkQueue::askInTurn() {
    const auto self = shared_from_this(); // the queue outlives its turns
    while (asking_) {
        try {
            auto asked = prompt_(*asking_);
            co_await asked;
        } catch (...) {
            // One failed prompt must not stop the queue for the rest of the run.
            platform::reportUncaughtError(platform::Error::current());
        }
        asking_ = waiting_.isEmpty() ? std::nullopt : std::optional<QString>(waiting_.takeFirst());
    }
    if (dropped_ > 0) {
        appLogger(QStringLiteral("ImportLinkQueue"))
            .warning(QStringLiteral("dropped %1 import links that arrived while one was being asked about (at most %2 "
                                    "wait their turn)")
                         .arg(dropped_)
                         .arg(maxWaiting));
        // Reset so that the next burst reports only its own drops.
        dropped_ = 0;
    }
}

namespace {

// Links still waiting when the run ends are not asked about.
QCoro::Task<void> confirmAndOpen(platform::Ref ref, QString link) {
    if (!ref.isActive())
        co_return;
    auto shown = ref.notifier(bottomSheetsNotifierProvider).showAddProfile(std::move(link), true);
    co_await shown;
}

} // namespace

const platform::Provider<std::shared_ptr<ImportLinkQueue>> importLinkQueueProvider{
    "importLinkQueueProvider", platform::Lifetime::keepAlive(), [](platform::Ref& ref) {
        // confirmAndOpen takes the link by value, so its coroutine holds its own copy while it
        // waits.
        return std::make_shared<ImportLinkQueue>([ref](const QString& link) { return confirmAndOpen(ref, link); });
    }};
