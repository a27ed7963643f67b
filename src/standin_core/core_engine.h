#pragma once

#include "config_outbounds.h"
#include "event_log.h"
#include "keep_top.h"
#include "selection_cache.h"
#include "task_timer.h"

#include <chrono>
#include <cstdint>
#include <kcommon.pb.h>
#include <kcore.pb.h>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace standin {

struct EngineFaults {
    int notStoppedReplies = 0;       // the first N Start calls answer INSTANCE_NOT_STOPPED
    bool alertAfterStarting = false; // STARTING is followed by STOPPED with an alert instead of STARTED
    std::chrono::milliseconds startDelay{300}; // how long STARTING lasts, long enough for a listener to see it
};

// The proxy core's behaviour without any proxying: the lifecycle, a selector group and a "lowest" url-test group
// built from the configuration's proxies, delays and speeds derived from the tags, traffic counters that grow while
// it runs, and its own log lines. The selector's pick of each profile is kept in `selectionCache` (none: not kept),
// so every start of a profile begins on what the user picked last. Thread-safe; the gRPC services call it from many
// threads.
class CoreEngine {
public:
    CoreEngine(EngineFaults faults, bool debug, std::filesystem::path selectionCache = {});
    ~CoreEngine();
    CoreEngine(const CoreEngine&) = delete;
    CoreEngine& operator=(const CoreEngine&) = delete;

    kcore::CoreInfoResponse start(const kcore::StartRequest& request);
    kcore::CoreInfoResponse stop();
    kcore::CoreInfoResponse hotReload(const kcore::StartRequest& request);
    kcore::CoreInfoResponse changeSettings(const std::string& settingsJson);

    kcommon::Response selectOutbound(const std::string& groupTag, const std::string& outboundTag);
    kcommon::Response urlTest(const std::string& tag, const std::vector<std::string>& tags);
    kcommon::Response speedTest(const std::string& tag, std::int64_t size, bool download);
    kcommon::Response clearSpeedTests();
    kcommon::Response startDeepSearch(const std::string& tag);

    kcore::CoreInfoResponse status() const;
    kcore::OutboundGroupList groups(bool mainOnly) const;
    kcore::SystemInfo systemInfo() const;

    const EventLog<kcore::CoreInfoResponse>& statusEvents() const { return statusEvents_; }
    const EventLog<kcore::LogMessage>& logEvents() const { return logEvents_; }
    // A change counter: readers rebuild the group list when it moves.
    const EventLog<std::uint64_t>& groupEvents() const { return groupEvents_; }

    void log(kcore::LogLevel level, const std::string& message, kcore::LogType type = kcore::CORE);
    // Ends every stream; later calls still answer but nothing changes state by timer any more.
    void close();

    static constexpr const char* kSelectorTag = "select";
    static constexpr const char* kUrlTestTag = "lowest";
    static constexpr std::int32_t kFailedDelay = 65535;

private:
    struct Proxy {
        ProxyOutbound outbound;
        std::int32_t delay = 0; // 0: not tested yet
        std::optional<std::chrono::system_clock::time_point> testedAt;
        std::int64_t uploadSpeed = 0;
        std::int64_t downloadSpeed = 0;
    };

    void setState(kcore::CoreStates state, kcore::MessageType type = kcore::EMPTY, const std::string& message = {});
    void setProxies(std::vector<ProxyOutbound> outbounds);
    void groupsChanged();
    bool running() const;
    Proxy* findProxy(const std::string& tag);
    const Proxy* findProxy(const std::string& tag) const;
    const Proxy* bestProxy(const std::set<std::string>& awake) const;
    kcore::OutboundInfo proxyInfo(const Proxy& proxy, bool selected, bool awake) const;
    static void applyDemoState(kcore::OutboundInfo& info, const ProxyOutbound& outbound);
    static void testProxy(Proxy& proxy, std::chrono::system_clock::time_point now);
    // The proxies a test names: the listed tags, else the awake members of a group tag, else the one tag, else
    // (empty) the proxy in use. Empty when a tag is unknown (its name is then in unknown).
    std::vector<Proxy*> testTargets(const std::string& tag, const std::vector<std::string>& tags,
                                    std::string& unknown);
    // The proxy the selector's choice leads to (through "lowest" to its fastest awake member).
    const Proxy* proxyInUse() const;
    // Starts choosing which proxies stay awake (when the options ask for a choice) and tests the group after a
    // moment, as the core does after every start and reload.
    void scheduleGroupTest();
    std::set<std::string> awake() const;
    // The selector's pick for the profile now running: the kept one while its proxy exists, else `fallback` while
    // that exists, else the url-test group.
    std::string restoredSelection(const std::string& fallback) const;
    bool isAwake(const Proxy& proxy, const std::set<std::string>& awake) const;

    const bool debug_;
    mutable std::mutex mutex_;
    int notStoppedLeft_;
    bool alertAfterStarting_;
    std::chrono::milliseconds startDelay_;
    kcore::CoreStates state_ = kcore::STOPPED;
    std::uint64_t generation_ = 0; // invalidates scheduled transitions of an earlier start
    std::vector<Proxy> proxies_;
    std::string selected_ = kUrlTestTag; // the selector starts on the url-test group
    std::string configName_;
    std::string profile_; // the cache's key of the running profile: its configuration file, else its name
    SelectionCache selections_;
    std::string settingsJson_;
    std::chrono::steady_clock::time_point startedAt_;
    std::uint64_t groupVersion_ = 0;
    KeepOptions keep_;
    bool picking_ = false; // testing every proxy to choose the ones that stay awake

    EventLog<kcore::CoreInfoResponse> statusEvents_{64};
    EventLog<kcore::LogMessage> logEvents_{256};
    EventLog<std::uint64_t> groupEvents_{4};
    TaskTimer timer_;
};

} // namespace standin
