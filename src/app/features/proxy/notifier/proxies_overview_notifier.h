#pragma once

#include "async/backoff.h"
#include "core/logger/logger.h"
#include "features/proxy/model/shown_group.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <kcore.pb.h>
#include <memory>
#include <optional>

class Translations;

// The group the proxies page shows, null while there is none. Every new group from the core is a new object, so
// watchers tell a change by the pointer without walking thousands of items.
using ProxiesGroup = std::shared_ptr<const ShownGroup>;

// The first group of the running core, in the order the user chose, with the user's last pick held where it was
// picked; and the operations of the proxies page: pick, delay tests, speed tests. Test results arrive with the
// core's next group.
class ProxiesOverviewNotifier : public platform::Notifier<platform::AsyncValue<ProxiesGroup>>, private AppLogger {
public:
    ProxiesOverviewNotifier();

    State build(platform::Ref& ref) override;

    // Selects the outbound in the group; on success marks it and holds its position. A failure is toasted.
    QCoro::Task<void> changeProxy(QString groupTag, QString outboundTag);
    // A delay test of a group or of one outbound; false when the core refused (logged, never raised).
    QCoro::Task<bool> urlTest(QString tag);
    // A delay test of exactly these outbounds; false when the core refused (logged, never raised).
    QCoro::Task<bool> urlTestProxies(QStringList tags);
    // The whole shown group, or its "upload-test-limit" fastest outbounds one after another.
    QCoro::Task<void> speedTestAll();
    // In the direction of "speed-test-direction" (both: download, then upload).
    QCoro::Task<void> speedTest(QString tag);
    QCoro::Task<void> uploadTest(QString tag);
    QCoro::Task<void> downloadTest(QString tag);
    QCoro::Task<void> clearSpeedTests();

    // The group shown now; null while there is none.
    ProxiesGroup shownGroup() const;
    // The held pick, for tests and the keep-top views.
    const std::optional<PickedSlot>& pickedSlot() const { return pickedSlot_; }

private:
    void onEvent(ProxiesGroup group);
    // `shown`: the group shown now, if any.
    ProxiesGroup sorted(OutboundGroupHandle group, const ProxiesGroup& shown) const;
    bool settled() const;
    QCoro::Task<void> runSpeedTest(QString tag, bool download);
    void toastError(QString (*text)(const Translations&));

    std::optional<bool> lastRunning_;
    std::optional<ProxiesSort> lastSort_;
    ProxiesSort sort_ = ProxiesSort::delay;
    std::optional<PickedSlot> pickedSlot_;
    platform::Backoff retry_;
};

// Kept 15 s after its last listener leaves, so a quick return to the page shows the list at once.
extern const platform::NotifierProvider<ProxiesOverviewNotifier> proxiesOverviewNotifierProvider;
