/*
 * Plays a proxy core in memory by moving one state value, a proxy list and a selector choice under
 * a single mutex. Private helpers that touch these expect the mutex to be held already and must
 * not lock it again. Work that happens later goes to a timer together with the current generation
 * number, and its callback gives up once that number has moved on. Listeners follow through three
 * event logs: state replies, log lines, and a counter that tells them to fetch the groups again.
 * Start and reload both parse the configuration before locking, replace the proxies and then
 * restore the selector's pick.
 */
#include "core_engine.h"

#include "exit_info.h"
#include "file_io.h"

#include "core/utils/memory_release.h"

#include <algorithm>
#include <fstream>
#include <utility>
#include <unistd.h>

namespace standin {

namespace {

using namespace std::chrono_literals;

// The url-test group tests its members by itself soon after the start, as a real core does.
constexpr auto kFirstTestDelay = 1200ms;

// Used for direct answers and, through setState(), for status events, so a caller and a stream
// listener get the same kind of message.
kcore::CoreInfoResponse reply(kcore::CoreStates state, kcore::MessageType type, const std::string& message = {}) {
    kcore::CoreInfoResponse response;
    response.set_core_state(state);
    response.set_message_type(type);
    response.set_message(message);
    return response;
}

kcommon::Response answer(kcommon::ResponseCode code, const std::string& message = {}) {
    kcommon::Response response;
    response.set_code(code);
    response.set_message(message);
    return response;
}

// 64-bit FNV-1a: xor a byte in, multiply modulo 2^64. A tag gives the same number in every run,
// which std::hash does not promise, so the delays and speeds built on it can be repeated.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended and
    // disturb the upper bits of the hash.
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// Splits the time into whole seconds and the rest: 1.5 s after the epoch becomes 1 and 500000000.
// The cast rounds towards zero, so the nanos stay in the range a Timestamp demands for times from
// the epoch on.
void setTime(google::protobuf::Timestamp* stamp, std::chrono::system_clock::time_point at) {
    const auto since = at.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    stamp->set_seconds(seconds.count());
    stamp->set_nanos(
        static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count()));
}

// The second number in statm is the resident size in pages, hence the multiplication: 2500 pages
// of 4096 bytes are 10240000 bytes. If the file cannot be read, the result is 0.
std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The proxies of the configuration the request names, or the reply that explains why there are none.
std::expected<std::vector<ProxyOutbound>, kcore::CoreInfoResponse> readProxies(const kcore::StartRequest& request) {
    // Inline content wins: when a request carries both content and a path, the file is not opened.
    std::string text = request.config_content();
    if (text.empty() && request.config_path().empty())
        return std::unexpected(reply(kcore::STOPPED, kcore::EMPTY_CONFIGURATION, "no configuration given"));
    if (text.empty()) {
        auto content = readFile(request.config_path());
        if (!content)
            return std::unexpected(reply(kcore::STOPPED, kcore::ERROR_READING_CONFIG, content.error()));
        text = std::move(*content);
    }
    const auto config = parseConfigJson(text);
    if (!config)
        return std::unexpected(reply(kcore::STOPPED, kcore::ERROR_PARSING_CONFIG, config.error()));
    auto proxies = proxyOutbounds(*config);
    if (!proxies)
        return std::unexpected(reply(kcore::STOPPED, kcore::ERROR_BUILDING_CONFIG, proxies.error()));
    // The move is needed because *proxies is not the name of a local variable, so a plain return
    // would copy the list.
    return std::move(*proxies);
}

// A profile is known by its configuration file (named after the profile), else by its name (a configuration
// handed over inline).
std::string profileOf(const kcore::StartRequest& request) {
    return request.config_path().empty() ? request.config_name() : request.config_path();
}

// readProxies, and what its document took back to the system once only the proxies are kept.
std::expected<std::vector<ProxyOutbound>, kcore::CoreInfoResponse> loadProxies(const kcore::StartRequest& request) {
    auto proxies = readProxies(request);
    // Must follow readProxies(): the configuration text and the parsed document are its locals and
    // are freed when it returns.
    releaseFreedMemory();
    return proxies;
}

} // namespace

CoreEngine::CoreEngine(EngineFaults faults, bool debug, std::filesystem::path selectionCache)
    : debug_(debug)
    , notStoppedLeft_(faults.notStoppedReplies)
    , alertAfterStarting_(faults.alertAfterStarting)
    , startDelay_(faults.startDelay)
    , selections_(std::move(selectionCache)) {
    // Gives status() an entry to report before the first start.
    statusEvents_.append(reply(kcore::STOPPED, kcore::EMPTY));
    // Matches groupVersion_, which begins at 0, so the first real change appends 1.
    groupEvents_.append(0);
    if (const auto& problem = selections_.loadProblem())
        log(kcore::WARNING, "the kept picks are unreadable, starting without them: " + *problem);
}

// The timer has to stop before the members go, because its callbacks use them through `this`.
CoreEngine::~CoreEngine() {
    close();
}

void CoreEngine::close() {
    timer_.stop(); // first, and unlocked: a running transition may be waiting for the mutex
    statusEvents_.close();
    logEvents_.close();
    groupEvents_.close();
}

// Answers STARTING at once and leaves the rest to a timer callback, so the outcome has to be read
// from the status events. The checks run in order: injected refusals, state, configuration. A
// broken configuration is therefore reported only when a start was otherwise possible, and a
// refusal leaves state and proxies as they were.
kcore::CoreInfoResponse CoreEngine::start(const kcore::StartRequest& request) {
    auto proxies = loadProxies(request); // before the lock: a slow file must not stall every other call
    const std::lock_guard lock(mutex_);
    // Each refusal uses up one of the count: with notStoppedReplies at 2, the third call gets past
    // this check.
    if (notStoppedLeft_ > 0) {
        --notStoppedLeft_;
        return reply(state_, kcore::INSTANCE_NOT_STOPPED, "the previous instance is still stopping");
    }
    if (state_ != kcore::STOPPED)
        return reply(state_, kcore::ALREADY_STARTED, "the core is already running");
    // This failure reaches the caller and the log but adds no status event, since the state was
    // STOPPED and stays so.
    if (!proxies) {
        log(kcore::ERROR, "start failed: " + proxies.error().message(), kcore::CONFIG);
        return proxies.error();
    }
    // Order matters: restoredSelection() looks the pick up under profile_ and checks it against
    // proxies_, so both must be set before it runs.
    setProxies(std::move(*proxies));
    configName_ = request.config_name();
    profile_ = profileOf(request);
    selected_ = restoredSelection(kUrlTestTag);
    log(kcore::INFO, "starting \"" + configName_ + "\" with " + std::to_string(proxies_.size()) + " outbounds");
    if (selected_ != kUrlTestTag)
        log(kcore::INFO, "the selector starts on the kept pick " + selected_);
    setState(kcore::STARTING);
    // The state alone cannot tell an old callback from a new one, since a stop and a second start
    // within the delay lead to STARTING again. The number can: the first start takes 1, the stop
    // makes it 2, the second start takes 3, and the callback holding 1 returns without effect.
    const auto generation = ++generation_;
    timer_.after(startDelay_, [this, generation] {
        const std::lock_guard later(mutex_);
        if (generation != generation_ || state_ != kcore::STARTING)
            return;
        // The flag is not used up, so each start that gets this far ends in the alert.
        if (alertAfterStarting_) {
            log(kcore::ERROR, "the service failed to start");
            setState(kcore::STOPPED, kcore::START_SERVICE, "stand-in fault: the service failed to start");
            return;
        }
        // Uptime counts from here, not from the request, so the STARTING delay adds nothing to the
        // traffic totals.
        startedAt_ = std::chrono::steady_clock::now();
        setState(kcore::STARTED);
        log(kcore::INFO, "started");
        scheduleGroupTest();
        groupsChanged();
    });
    return reply(kcore::STARTING, kcore::EMPTY);
}

// The whole stop happens within this call and under one lock. STOPPING shows up as a status event,
// but other locked calls find the core either as it was before or stopped.
kcore::CoreInfoResponse CoreEngine::stop() {
    const std::lock_guard lock(mutex_);
    if (state_ == kcore::STOPPED)
        return reply(kcore::STOPPED, kcore::ALREADY_STOPPED, "the core is not running");
    // Voids both a start still waiting for its delay and a group test still waiting for its turn.
    ++generation_;
    // The group test that would have cleared this flag has just been voided.
    picking_ = false;
    setState(kcore::STOPPING);
    proxies_.clear();
    groupsChanged();
    setState(kcore::STOPPED);
    log(kcore::INFO, "stopped");
    return reply(kcore::STOPPED, kcore::EMPTY);
}

// Works only from STARTED; a core that is still starting refuses the reload.
kcore::CoreInfoResponse CoreEngine::hotReload(const kcore::StartRequest& request) {
    auto proxies = loadProxies(request); // before the lock, as in start()
    const std::lock_guard lock(mutex_);
    if (state_ != kcore::STARTED)
        return reply(state_, kcore::INSTANCE_NOT_STARTED, "the core is not running");
    // A bad configuration is turned down before anything changes, so the core goes on with its
    // present proxies and selection.
    if (!proxies)
        return reply(state_, kcore::HOT_RELOAD_FAILED, proxies.error().message());
    setState(kcore::HOT_RELOADING);
    setProxies(std::move(*proxies));
    configName_ = request.config_name();
    profile_ = profileOf(request);
    // The fallback is the current choice, where start() passes the url-test group. A reload thus
    // keeps the selection when the profile has no usable pick and the new list still has that tag.
    selected_ = restoredSelection(selected_);
    ++generation_; // a test scheduled for the previous configuration is void
    // Captures generation_, so the number has to be raised before this call; raised afterwards, it
    // would void the new test too.
    scheduleGroupTest();
    groupsChanged();
    // startedAt_ is left alone, so the traffic totals go on growing across a reload.
    setState(kcore::STARTED);
    log(kcore::INFO, "reloaded \"" + configName_ + "\"");
    return reply(kcore::STARTED, kcore::EMPTY);
}

// Accepted in any state. Settings given while stopped are stored and take effect for the next
// start, and text that does not parse leaves the earlier settings in place.
kcore::CoreInfoResponse CoreEngine::changeSettings(const std::string& settingsJson) {
    const std::lock_guard lock(mutex_);
    if (!parseConfigJson(settingsJson))
        return reply(state_, kcore::ERROR_PARSING_CONFIG, "the settings are not a JSON object");
    settingsJson_ = settingsJson;
    log(kcore::DEBUG, "settings changed", kcore::CONFIG);
    // Only a real difference in the keep options restarts the choice. Other edits leave a waiting
    // group test and the flag for picking as they are.
    if (auto keep = KeepOptions::fromSettings(settingsJson); !(keep == keep_)) {
        keep_ = std::move(keep);
        if (running()) { // choose again with the new options
            ++generation_;
            scheduleGroupTest();
        }
    }
    // The chained hop follows the settings.
    groupsChanged();
    return reply(state_, kcore::EMPTY);
}

kcommon::Response CoreEngine::selectOutbound(const std::string& groupTag, const std::string& outboundTag) {
    const std::lock_guard lock(mutex_);
    if (!running())
        return answer(kcommon::FAILED, "the core is not running");
    if (groupTag != kSelectorTag)
        return answer(kcommon::FAILED, "outbound group not found or not selectable: " + groupTag);
    // The url-test tag needs its own exception because it names a group, which findProxy() does
    // not know.
    if (outboundTag != kUrlTestTag && !findProxy(outboundTag))
        return answer(kcommon::FAILED, "outbound not found: " + outboundTag);
    selected_ = outboundTag;
    log(kcore::INFO, "selected " + outboundTag + " in " + groupTag);
    // The pick holds for this run even when it cannot be kept for the next.
    if (auto kept = selections_.remember(profile_, groupTag, outboundTag); !kept)
        log(kcore::WARNING, "cannot keep the pick: " + kept.error());
    groupsChanged();
    return answer(kcommon::OK);
}

// The pointers lead into proxies_, so they hold only while the mutex is held and the list is not
// rebuilt.
std::vector<CoreEngine::Proxy*> CoreEngine::testTargets(const std::string& tag,
                                                        const std::vector<std::string>& tags, std::string& unknown) {
    std::vector<Proxy*> targets;
    if (tags.empty() && (tag == kSelectorTag || tag == kUrlTestTag)) {
        const auto kept = awake();
        for (auto& proxy : proxies_)
            if (isAwake(proxy, kept)) // a sleeping proxy is not loaded: only a test that names it wakes it
                targets.push_back(&proxy);
        return targets;
    }
    if (tags.empty() && tag.empty()) {
        // proxyInUse() hands out a pointer to const; the second lookup by tag yields one the tests
        // can write through.
        if (const auto* inUse = proxyInUse())
            targets.push_back(findProxy(inUse->outbound.tag));
        return targets;
    }
    // Listed tags take precedence over `tag`. One unknown name rejects the whole list: for "a" and
    // a missing "b" the result is empty with unknown set to "b", and the caller tests neither.
    for (const auto& name : tags.empty() ? std::vector<std::string>{tag} : tags) {
        auto* proxy = findProxy(name);
        if (!proxy) {
            unknown = name;
            return {};
        }
        targets.push_back(proxy);
    }
    return targets;
}

kcommon::Response CoreEngine::urlTest(const std::string& tag, const std::vector<std::string>& tags) {
    const std::lock_guard lock(mutex_);
    if (!running())
        return answer(kcommon::FAILED, "the core is not running");
    std::string unknown;
    const auto targets = testTargets(tag, tags, unknown);
    if (!unknown.empty())
        return answer(kcommon::FAILED, "outbound not found: " + unknown);
    // A sleeping proxy named here is woken for its test and answered like any other.
    const auto now = std::chrono::system_clock::now();
    // The targets share one timestamp, so a batch reads as a single test. With no targets the call
    // still succeeds, unlike speedTest().
    for (auto* proxy : targets) {
        testProxy(*proxy, now);
        log(kcore::DEBUG, "url test " + proxy->outbound.tag + ": " + std::to_string(proxy->delay) + " ms");
    }
    groupsChanged();
    return answer(kcommon::OK);
}

kcommon::Response CoreEngine::speedTest(const std::string& tag, std::int64_t size, bool download) {
    const std::lock_guard lock(mutex_);
    if (!running())
        return answer(kcommon::FAILED, "the core is not running");
    std::string unknown;
    const auto targets = testTargets(tag, {}, unknown);
    if (!unknown.empty())
        return answer(kcommon::FAILED, "outbound not found: " + unknown);
    // The size is checked but has no influence on the speed computed below.
    if (size <= 0)
        return answer(kcommon::FAILED, "the test size must be positive");
    if (targets.empty())
        return answer(kcommon::FAILED, "no outbound to test");
    for (auto* proxy : targets) {
        const auto& name = proxy->outbound.tag;
        // The remainder is taken first, so downloads range from 1000000 to 9999999 B/s and uploads
        // get half. A remainder of 2500000 gives 3500000 down and 1750000 up. The same tag gets
        // the same speeds each time.
        const auto speed = static_cast<std::int64_t>(1'000'000 + fnv1a(name) % 9'000'000) / (download ? 1 : 2);
        (download ? proxy->downloadSpeed : proxy->uploadSpeed) = speed;
        log(kcore::INFO,
            std::string(download ? "download" : "upload") + " test " + name + ": " + std::to_string(speed) + " B/s");
    }
    groupsChanged();
    return answer(kcommon::OK);
}

// Needs no running core: with an empty list the loop does nothing and listeners are merely
// notified. Zero is also the value of a proxy whose speed was not tested.
kcommon::Response CoreEngine::clearSpeedTests() {
    const std::lock_guard lock(mutex_);
    for (auto& proxy : proxies_)
        proxy.uploadSpeed = proxy.downloadSpeed = 0;
    groupsChanged();
    return answer(kcommon::OK);
}

// Checks the tag and logs a fixed outcome. No proxy changes, hence no groupsChanged().
kcommon::Response CoreEngine::startDeepSearch(const std::string& tag) {
    const std::lock_guard lock(mutex_);
    if (!running())
        return answer(kcommon::FAILED, "the core is not running");
    if (!findProxy(tag))
        return answer(kcommon::FAILED, "outbound not found: " + tag);
    log(kcore::INFO, "deep search on " + tag + " found nothing better");
    return answer(kcommon::OK);
}

// Reads the newest status event instead of state_, so the answer keeps the type and text of the
// last change, such as START_SERVICE after an alert. It does not take the engine's mutex and so
// does not wait for a call that holds it.
kcore::CoreInfoResponse CoreEngine::status() const {
    const auto latest = statusEvents_.latest();
    return latest ? latest->value : reply(kcore::STOPPED, kcore::EMPTY);
}

// Other hosts get 40 to 399 ms from the hash of their tag: a remainder of 100 gives 140. Testing
// again gives the same delay and only moves testedAt.
void CoreEngine::testProxy(Proxy& proxy, std::chrono::system_clock::time_point now) {
    // Servers in the reserved ".invalid" domain never answer, so tests can show failed delays.
    proxy.delay = proxy.outbound.host.ends_with(".invalid")
                      ? kFailedDelay
                      : static_cast<std::int32_t>(40 + fnv1a(proxy.outbound.tag) % 360);
    proxy.testedAt = now;
}

// Builds the whole answer under one lock, so both groups describe the same moment. The selector
// comes first, the url-test group second unless mainOnly is set; a core that is not running yields
// an empty list.
kcore::OutboundGroupList CoreEngine::groups(bool mainOnly) const {
    const std::lock_guard lock(mutex_);
    kcore::OutboundGroupList list;
    if (!running())
        return list;
    // Worked out once and passed on, because awake() goes through the whole proxy list on each
    // call.
    const auto kept = awake();
    const auto* best = bestProxy(kept);
    auto* selector = list.add_items();
    selector->set_tag(kSelectorTag);
    selector->set_type("selector");
    selector->set_selected(selected_);
    selector->set_selectable(true);
    selector->set_is_expand(true);
    selector->set_keep_top_picking(picking_);
    kcore::OutboundInfo lowestEntry;
    lowestEntry.set_tag(kUrlTestTag);
    lowestEntry.set_type("urltest");
    lowestEntry.set_tag_display(kUrlTestTag);
    lowestEntry.set_is_group(true);
    lowestEntry.set_is_visible(true);
    lowestEntry.set_is_secure(true);
    lowestEntry.set_is_selected(selected_ == kUrlTestTag);
    // bestProxy() is null only for an empty proxy list; the entry is then still listed, without a
    // member or a delay.
    if (best) {
        // A group entry shows the member it uses: its name, its delay and where it leaves the network.
        const auto member = proxyInfo(*best, true, true);
        lowestEntry.set_group_selected_tag(best->outbound.tag);
        lowestEntry.set_group_selected_tag_display(best->outbound.tag);
        lowestEntry.set_url_test_delay(member.url_test_delay());
        lowestEntry.set_sort_delay(member.sort_delay());
        if (member.has_url_test_time())
            *lowestEntry.mutable_url_test_time() = member.url_test_time();
        if (member.has_ipinfo())
            *lowestEntry.mutable_ipinfo() = member.ipinfo();
    }
    // The main list is what is in use: the selector's chosen member comes first, as the client takes the first
    // item of the first group for the outbound in use. The full list keeps the configuration's order.
    if (mainOnly && selected_ != kUrlTestTag)
        if (const auto* chosen = findProxy(selected_))
            *selector->add_items() = proxyInfo(*chosen, true, isAwake(*chosen, kept));
    *selector->add_items() = lowestEntry;
    // The chosen proxy was already placed first in the main list, so it is skipped here. With a,
    // b, c and b selected, the main list reads b, lowest, a, c and the full list lowest, a, b, c.
    for (const auto& proxy : proxies_)
        if (!mainOnly || proxy.outbound.tag != selected_)
            *selector->add_items() = proxyInfo(proxy, proxy.outbound.tag == selected_, isAwake(proxy, kept));
    if (auto hop = chainHopOf(settingsJson_))
        *list.mutable_chain_hop() = std::move(*hop);
    if (mainOnly)
        return list;
    auto* lowest = list.add_items();
    lowest->set_tag(kUrlTestTag);
    lowest->set_type("urltest");
    lowest->set_selected(best ? best->outbound.tag : std::string());
    lowest->set_selectable(false);
    lowest->set_keep_top_picking(picking_);
    // Here "selected" marks the member the url-test group uses, not the user's pick. Comparing
    // addresses works because best points into this same vector.
    for (const auto& proxy : proxies_)
        *lowest->add_items() = proxyInfo(proxy, best == &proxy, isAwake(proxy, kept));
    return list;
}

kcore::SystemInfo CoreEngine::systemInfo() const {
    const std::lock_guard lock(mutex_);
    kcore::SystemInfo info;
    // Memory and goroutines are reported even when the core is stopped; the traffic fields stay
    // unset then.
    info.set_memory(residentBytes());
    info.set_goroutines(static_cast<std::int32_t>(12 + proxies_.size()));
    if (!running())
        return info;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - startedAt_).count();
    info.set_traffic_available(true);
    info.set_connections_in(1);
    info.set_connections_out(2);
    // The rates swing with the uptime inside fixed ranges, 2000 to 4999 up and 20000 to 49999
    // down. After 10 s, 79190 % 3000 is 1190, so the uplink shows 3190. The totals do not add up
    // these rates: they grow by a steady amount near the middle of each range, 35000 and 350000
    // after 10 s, and need no stored counter.
    info.set_uplink(2'000 + seconds * 7'919 % 3'000);
    info.set_downlink(20'000 + seconds * 104'729 % 30'000);
    info.set_uplink_total(3'500 * seconds);
    info.set_downlink_total(35'000 * seconds);
    const auto* inUse = proxyInUse();
    info.set_current_outbound(inUse ? inUse->outbound.tag : std::string());
    info.set_current_profile(configName_);
    return info;
}

// Does not take the engine's mutex, so it can be called with the mutex held, as the methods here
// do, or from outside. The filter relies on the levels being ordered, with DEBUG below INFO.
void CoreEngine::log(kcore::LogLevel level, const std::string& message, kcore::LogType type) {
    if (level < kcore::INFO && !debug_)
        return;
    kcore::LogMessage entry;
    entry.set_level(level);
    entry.set_type(type);
    entry.set_message(message);
    setTime(entry.mutable_time(), std::chrono::system_clock::now());
    logEvents_.append(std::move(entry));
}

// Each change of state_ after construction passes through here. That keeps it in step with the
// events, which matters because status() reads the events and the other methods read state_.
void CoreEngine::setState(kcore::CoreStates state, kcore::MessageType type, const std::string& message) {
    state_ = state;
    statusEvents_.append(reply(state, type, message));
}

// Proxies start over as untested, with delay 0 and no speeds, even when a reload brings back the
// same tag. Pointers into the old list become invalid.
void CoreEngine::setProxies(std::vector<ProxyOutbound> outbounds) {
    proxies_.clear();
    for (auto& outbound : outbounds) {
        Proxy proxy;
        proxy.outbound = std::move(outbound);
        proxies_.push_back(std::move(proxy));
    }
}

// Carries just a version number. A listener that wakes at once waits for the mutex in groups() and
// then sees the finished change.
void CoreEngine::groupsChanged() {
    groupEvents_.append(++groupVersion_);
}

// STARTING does not count: the proxies are loaded by then, but groups() stays empty and selections
// are refused until the timer moves the state on.
bool CoreEngine::running() const {
    return state_ == kcore::STARTED || state_ == kcore::HOT_RELOADING;
}

CoreEngine::Proxy* CoreEngine::findProxy(const std::string& tag) {
    // as_const picks the const overload; without it this function would call itself forever. The
    // cast then takes away only the const added here.
    return const_cast<Proxy*>(std::as_const(*this).findProxy(tag));
}

// Returns the first match if a tag occurs twice. The pointer holds until setProxies() rebuilds the
// list.
const CoreEngine::Proxy* CoreEngine::findProxy(const std::string& tag) const {
    const auto found = std::ranges::find(proxies_, tag, [](const Proxy& proxy) { return proxy.outbound.tag; });
    return found == proxies_.end() ? nullptr : &*found;
}

// The awake proxy with the lowest working delay; the first awake one while none answers.
const CoreEngine::Proxy* CoreEngine::bestProxy(const std::set<std::string>& awake) const {
    const Proxy* best = nullptr;
    const Proxy* first = nullptr;
    for (const auto& proxy : proxies_) {
        if (!isAwake(proxy, awake))
            continue;
        if (!first)
            first = &proxy;
        // A delay of 0 means untested and kFailedDelay means no answer, so neither may count as
        // fastest: of 0, 65535, 210 and 90, the 90 wins. On equal delays the earlier proxy stays.
        if (proxy.delay > 0 && proxy.delay < kFailedDelay && (!best || proxy.delay < best->delay))
            best = &proxy;
    }
    // The last resort is the first proxy even though it sleeps, so null means there are no proxies
    // at all.
    return best ? best : first ? first : proxies_.empty() ? nullptr : &proxies_.front();
}

// A selected tag that is no longer in the list is treated like "lowest".
const CoreEngine::Proxy* CoreEngine::proxyInUse() const {
    if (const auto* chosen = selected_ != kUrlTestTag ? findProxy(selected_) : nullptr)
        return chosen;
    return bestProxy(awake());
}

// Worked out afresh from the current delays, options and selection, so a url test or a new pick
// can change the set at once. While picking_ is set, an empty result does not mean that the
// proxies sleep; ask isAwake().
std::set<std::string> CoreEngine::awake() const {
    if (picking_)
        return {}; // every proxy is loaded while the core tests them all (see isAwake)
    std::vector<KeepCandidate> candidates;
    candidates.reserve(proxies_.size());
    const bool byRegion = !keep_.countries.empty(); // the exit is made up per call: only when asked
    for (const auto& proxy : proxies_)
        candidates.push_back(
            {proxy.outbound.tag, proxy.delay, byRegion ? exitInfoOf(proxy.outbound.tag).country_code() : std::string()});
    // The selection is passed as it stands and may be the url-test tag rather than a proxy's.
    return awakeTags(keep_, candidates, selected_);
}

std::string CoreEngine::restoredSelection(const std::string& fallback) const {
    const auto exists = [this](const std::string& tag) { return tag == kUrlTestTag || findProxy(tag) != nullptr; };
    // A kept pick whose proxy is gone is passed over but not erased here, so it can apply again
    // once a later configuration brings the proxy back.
    if (const auto kept = selections_.pick(profile_, kSelectorTag); kept && exists(*kept))
        return *kept;
    return exists(fallback) ? fallback : std::string(kUrlTestTag);
}

bool CoreEngine::isAwake(const Proxy& proxy, const std::set<std::string>& awake) const {
    return picking_ || awake.contains(proxy.outbound.tag);
}

// Captures generation_ as it stands, so a caller that replaces a waiting test must raise the
// number first. The caller holds the mutex; the callback takes it by itself later.
void CoreEngine::scheduleGroupTest() {
    picking_ = keep_.picks(proxies_.size());
    const auto generation = generation_;
    timer_.after(kFirstTestDelay, [this, generation] {
        const std::lock_guard tested(mutex_);
        if (generation != generation_ || !running())
            return;
        // Sleeping proxies are tested as well, unlike in a url test of a group tag.
        for (auto& proxy : proxies_)
            testProxy(proxy, std::chrono::system_clock::now());
        if (picking_) {
            // Has to be cleared before the log line, since awake() returns an empty set while it
            // is true and the count would read 0.
            picking_ = false;
            log(kcore::INFO, "keeping " + std::to_string(awake().size()) + " of " + std::to_string(proxies_.size()) +
                                 " proxies awake");
        }
        log(kcore::DEBUG, "url test of the group done");
        groupsChanged();
    });
}

// The first label of a server name picks a row state, so a profile can show every state (see demo_profile.h).
void CoreEngine::applyDemoState(kcore::OutboundInfo& info, const ProxyOutbound& outbound) {
    // Without a dot, find() gives npos and the whole host is the label, so "resting" and
    // "resting.example" act alike.
    const auto label = outbound.host.substr(0, outbound.host.find('.'));
    // The same formula as in testProxy(), so the remembered delay equals the one a test of an
    // answering server gives.
    const std::int32_t remembered = static_cast<std::int32_t>(40 + fnv1a(outbound.tag) % 360);
    if (label == "resting") {
        // A sleeping proxy is not loaded: untested, with the delay it had when it was last awake.
        info.set_resting(true);
        info.set_url_test_delay(0);
        info.set_sort_delay(remembered);
        info.clear_ipinfo();
    } else if (label == "connecting") {
        info.set_status(kcore::CONNECTING);
        info.set_type(outbound.type + " \u23f3 waiting for network");
    } else if (label == "registering") {
        info.set_status(kcore::REGISTERING);
    } else if (label == "searching") {
        info.set_status(kcore::SEARCHING);
        info.set_deep_search_available(true);
        info.set_type(outbound.type + " · 🔍 162.159.192.7:2408 scanning");
    } else if (label == "reconnecting") {
        info.set_status(kcore::RECONNECTING);
        // Fills in an untested delay only; a tested or failed value stays visible.
        if (info.url_test_delay() == 0)
            info.set_url_test_delay(remembered);
    } else if (label == "failed") {
        info.set_status(kcore::FAILED);
        info.set_error("tls handshake: remote error: tls: bad certificate");
    }
}

// Later steps override earlier ones: plain fields first, then the demo state, and last the sleep
// imposed by keep-top.
kcore::OutboundInfo CoreEngine::proxyInfo(const Proxy& proxy, bool selected, bool awake) const {
    kcore::OutboundInfo info;
    info.set_tag(proxy.outbound.tag);
    info.set_type(proxy.outbound.type);
    info.set_tag_display(proxy.outbound.tag);
    info.set_host(proxy.outbound.host);
    info.set_port(proxy.outbound.port);
    info.set_is_selected(selected);
    info.set_is_visible(true);
    info.set_is_secure(true);
    info.set_status(kcore::READY);
    info.set_url_test_delay(proxy.delay);
    // An untested proxy keeps 0 as its shown delay but sorts as 65535, behind those that answered.
    info.set_sort_delay(proxy.delay > 0 ? proxy.delay : kFailedDelay);
    info.set_detour(proxy.outbound.detour);
    info.set_insecure_reason(proxy.outbound.insecureReason);
    applyDemoState(info, proxy.outbound);
    // The field stays unset for an untested proxy; groups() checks for its presence before copying
    // it.
    if (proxy.testedAt)
        setTime(info.mutable_url_test_time(), *proxy.testedAt);
    info.set_upload_speed(proxy.uploadSpeed);
    info.set_download_speed(proxy.downloadSpeed);
    // An answering server has been seen from outside: its exit address is known.
    if (proxy.delay > 0 && proxy.delay < 65000)
        *info.mutable_ipinfo() = exitInfoOf(proxy.outbound.tag);
    // A sleeping proxy last tested at 120 ms shows delay 0 and sorts by 120; one without a test
    // sorts by 65535.
    if (!awake) {
        // Put to sleep by keep-top: not loaded, so untested now, sorted by the delay it had when last tested.
        info.set_resting(true);
        info.set_url_test_delay(0);
        info.set_sort_delay(proxy.delay > 0 ? proxy.delay : kFailedDelay);
        info.clear_ipinfo();
    }
    return info;
}

} // namespace standin
