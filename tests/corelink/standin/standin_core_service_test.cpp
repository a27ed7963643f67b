// kcore.Core as the stand-in serves it: lifecycle and status stream, groups from the configuration, delay tests,
// selection, statistics and logs.
#include "standin_fixture.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace {

using namespace testsupport;

// Calls the kcore.Core service over gRPC and checks its replies and streams. One launched
// companion serves a suite, and each test hands it back stopped and on the automatic pick. Stream
// checks share a pattern: open the listener, read its first message, act inside a callback, then
// read on until a message shows the effect. The unary helpers demand a successful RPC and return
// the reply, because the core reports its own refusals there. Tests of a running core go through
// startAndWait first, since the start reply arrives while the core is still STARTING.
class CoreServiceTest : public ::testing::Test {
protected:
    // Runs once per suite, not once per test. CoreServiceBadStartTest inherits it and so launches
    // a companion of its own into the same static pointer, after the suite before it has deleted
    // its one.
    static void SetUpTestSuite() {
        companion_ = new CompanionCore;
        ASSERT_EQ(companion_->launch().kind, Kind::Ready);
    }
    static void TearDownTestSuite() {
        delete companion_;
        companion_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(companion_, nullptr);
        core_ = companion_->core();
    }
    // Puts back what outlives a test in the shared process: first the pick, then the run state.
    void TearDown() override {
        // The core keeps a pick for the profile's next start: every test starts on the automatic choice.
        kcore::SelectOutboundRequest automatic;
        automatic.set_group_tag("select");
        automatic.set_outbound_tag("lowest");
        grpc::ClientContext context;
        withDeadline(context);
        kcommon::Response ignored;
        // Has to come before stop(), because a stopped core answers SelectOutbound with FAILED.
        // The result is ignored: a test may have stopped the core already or never started it.
        core_->SelectOutbound(&context, automatic, &ignored);
        stop();
    }

    // Demands only that the RPC itself succeeds. A refusal such as ALREADY_STARTED or
    // ERROR_READING_CONFIG comes back in the reply, for the caller to compare.
    kcore::CoreInfoResponse start(const kcore::StartRequest& request) {
        grpc::ClientContext context;
        withDeadline(context);
        kcore::CoreInfoResponse reply;
        EXPECT_TRUE(core_->Start(&context, request, &reply).ok());
        return reply;
    }
    // Starts the default sample configuration. Many tests rely on its proxies being "fast", which
    // answers, and "broken", which does not.
    kcore::CoreInfoResponse start() { return start(startRequest(companion_->writeConfig())); }

    // Can be called in any state: a core that is not running answers ALREADY_STOPPED with a
    // successful RPC, so TearDown may stop twice without failing.
    kcore::CoreInfoResponse stop() {
        grpc::ClientContext context;
        withDeadline(context);
        kcore::CoreInfoResponse reply;
        EXPECT_TRUE(core_->Stop(&context, kcommon::Empty(), &reply).ok());
        return reply;
    }

    // Reads the status stream until `state` arrives (or 5 s pass); returns every state seen.
    std::vector<kcore::CoreStates> statesUntil(
        kcore::CoreStates state, const std::function<void()>& action = [] {}) {
        grpc::ClientContext context;
        withDeadline(context);
        auto stream = core_->CoreInfoListener(&context, kcommon::Empty());
        std::vector<kcore::CoreStates> seen;
        kcore::CoreInfoResponse reply;
        bool first = true;
        while (stream->Read(&reply)) {
            // The opening message, the state at the time of subscribing, is recorded too. A start
            // from rest therefore gives STOPPED, STARTING, STARTED.
            seen.push_back(reply.core_state());
            // The action waits for the first message, which proves that the subscription is live.
            // Acting earlier could let STARTING pass before the stream is listening.
            if (first)
                action();
            first = false;
            // The size check keeps the opening message from ending the loop when the core is
            // already in the wanted state; a further message has to report it.
            if (reply.core_state() == state && seen.size() > 1)
                break;
        }
        // The server holds this stream open, so Finish would wait for its end unless the call is
        // cancelled first. The status is dropped because it would only report this cancellation.
        context.TryCancel();
        stream->Finish();
        return seen;
    }

    // Returns when the stream shows STARTED or its deadline passes. The states are discarded, so a
    // start that never completes shows up in the caller's later checks and not here. EMPTY is the
    // message type of an accepted start.
    void startAndWait() {
        statesUntil(kcore::STARTED, [&] { EXPECT_EQ(start().message_type(), kcore::EMPTY); });
    }

    // The first group list the stream delivers after `action`.
    // The first list the stream sends after the action that `shows` the action's effect. A change still on its way
    // from before the action (the start's own) may come first; the context's deadline bounds the wait.
    kcore::OutboundGroupList groupsAfter(const std::function<void()>& action, bool main = true,
                                         const std::function<bool(const kcore::OutboundGroupList&)>& shows = {}) {
        grpc::ClientContext context;
        withDeadline(context);
        // The two streams order the selector's items differently. After "broken" is picked, the
        // main list gives broken, lowest, fast, while the full list keeps lowest, fast, broken.
        // Tests that index items by position depend on choosing the right one.
        auto stream = main ? core_->MainOutboundsInfo(&context, kcommon::Empty())
                           : core_->OutboundsInfo(&context, kcommon::Empty());
        kcore::OutboundGroupList list;
        EXPECT_TRUE(stream->Read(&list)); // the current list comes at once
        action();
        // One list is always read after the action, even without a predicate; in that case it is
        // returned whatever it shows.
        bool read = stream->Read(&list);
        // An empty `shows` converts to false and ends the loop at once. Otherwise lists are
        // skipped until one matches or the stream ends.
        while (read && shows && !shows(list))
            read = stream->Read(&list);
        EXPECT_TRUE(read);
        context.TryCancel();
        stream->Finish();
        return list;
    }

    // Takes the stub's method as a member pointer, so one helper serves each unary call that
    // answers with kcommon::Response. Request is deduced from both arguments, which must name the
    // same message type: &Stub::UrlTest goes with a UrlTestRequest.
    template <typename Request>
    kcommon::Response call(grpc::Status (kcore::Core::Stub::*method)(grpc::ClientContext*, const Request&,
                                                                     kcommon::Response*),
                           const Request& request) {
        grpc::ClientContext context;
        withDeadline(context);
        kcommon::Response response;
        // A refusal by the core is still a successful RPC; the caller finds it in the response's
        // code().
        EXPECT_TRUE(((*core_).*method)(&context, request, &response).ok());
        return response;
    }

    // The type of the core's answer to the settings.
    kcore::MessageType changeSettings(const std::string& json) {
        grpc::ClientContext context;
        withDeadline(context);
        kcore::ChangeKorvaneSettingsRequest request;
        request.set_korvane_settings_json(json);
        kcore::CoreInfoResponse reply;
        // Settings the core cannot parse also arrive as a successful RPC, with
        // ERROR_PARSING_CONFIG as the message type.
        EXPECT_TRUE(core_->ChangeKorvaneSettings(&context, request, &reply).ok());
        return reply.message_type();
    }

    static CompanionCore* companion_;
    std::unique_ptr<kcore::Core::Stub> core_;
};

CompanionCore* CoreServiceTest::companion_ = nullptr;

// Keeps the items' order, so comparing the result with a list checks the order as well as the
// members.
std::vector<std::string> tags(const kcore::OutboundGroup& group) {
    std::vector<std::string> out;
    for (const auto& item : group.items())
        out.push_back(item.tag());
    return out;
}

TEST_F(CoreServiceTest, StartGoesThroughStartingToStartedAndStopEndsIt) {
    const auto states = statesUntil(kcore::STARTED, [&] {
        const auto reply = start();
        EXPECT_EQ(reply.message_type(), kcore::EMPTY);
        // The reply is sent before the start has finished, so STARTED can be seen only on the
        // stream.
        EXPECT_EQ(reply.core_state(), kcore::STARTING);
    });
    // The leading STOPPED also depends on the previous test's TearDown having stopped the shared
    // core.
    EXPECT_EQ(states, (std::vector{kcore::STOPPED, kcore::STARTING, kcore::STARTED}));
    // Repeating a start or a stop is answered with its own message type and changes nothing else
    // here.
    EXPECT_EQ(start().message_type(), kcore::ALREADY_STARTED);
    EXPECT_EQ(stop().message_type(), kcore::EMPTY);
    EXPECT_EQ(stop().message_type(), kcore::ALREADY_STOPPED);
}

struct BadStart {
    // Becomes the test's name suffix, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    std::optional<QByteArray> config; // nothing: `path` names the configuration; with "-": no path at all
    kcore::MessageType expected;
    // A function and not a string, because the table is built before a companion exists whose
    // folder the path could name. It must be set when `config` is empty, as the test calls it
    // without a check.
    QString (*path)(const CompanionCore&) = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise a failure
// would show the struct's raw bytes.
void PrintTo(const BadStart& c, std::ostream* out) {
    *out << c.name;
}

QString missingFile(const CompanionCore& companion) {
    return companion.path(QStringLiteral("missing.json"));
}

// A directory where a file is expected: the row wants a reading error, not a parsing one.
QString folder(const CompanionCore& companion) {
    return companion.path(QStringLiteral("work"));
}

// A pipe nobody writes to: reading it would wait for ever.
QString fifo(const CompanionCore& companion) {
    const auto path = companion.path(QStringLiteral("config.fifo"));
    // mkfifo fails when the path exists, so an earlier pipe is used again.
    if (!QFileInfo::exists(path)) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    return path;
}

// Endless bytes: reading it whole would exhaust memory.
QString endless(const CompanionCore&) {
    return QStringLiteral("/dev/zero");
}

// Each row gets the full SetUp and TearDown of the base. Since these starts are refused, the pick
// in TearDown fails there unnoticed.
class CoreServiceBadStartTest : public CoreServiceTest, public ::testing::WithParamInterface<BadStart> {};

TEST_P(CoreServiceBadStartTest, AnswersWhyAndStaysStopped) {
    const auto& bad = GetParam();
    kcore::StartRequest request;
    // Three kinds of row: no `config` takes the path from the function, "-" leaves the request
    // without a path, and other text is written to a file first. NoPath, for example, sends a
    // default request and expects EMPTY_CONFIGURATION.
    if (!bad.config)
        request = startRequest(bad.path(*companion_));
    else if (*bad.config != "-")
        request = startRequest(companion_->writeConfig(*bad.config));
    // The call's deadline turns a core that blocks on the pipe or keeps reading the device into a
    // failed test instead of a hang.
    const auto reply = start(request);
    EXPECT_EQ(reply.core_state(), kcore::STOPPED);
    EXPECT_EQ(reply.message_type(), bad.expected);
    EXPECT_FALSE(reply.message().empty());
    grpc::ClientContext context; // the engine is free for other calls at once
    withDeadline(context);
    kcore::SystemInfo info;
    EXPECT_TRUE(core_->GetSystemInfo(&context, kcommon::Empty(), &info).ok());
}

// The rows follow the stages of a start: a source that cannot be read, text that is not JSON, and
// valid JSON that describes no usable outbound. Ports run from 1 to 65535, so 0, -5, 65536 and
// 70000 fall outside; "443" has the wrong type and 443.5 is not whole.
INSTANTIATE_TEST_SUITE_P(
    Configurations, CoreServiceBadStartTest,
    ::testing::Values(BadStart{"MissingFile", std::nullopt, kcore::ERROR_READING_CONFIG, missingFile},
                      BadStart{"Folder", std::nullopt, kcore::ERROR_READING_CONFIG, folder},
                      BadStart{"Fifo", std::nullopt, kcore::ERROR_READING_CONFIG, fifo},
                      BadStart{"EndlessDevice", std::nullopt, kcore::ERROR_READING_CONFIG, endless},
                      BadStart{"NoPath", QByteArray("-"), kcore::EMPTY_CONFIGURATION},
                      BadStart{"NotJson", QByteArray("outbounds: []"), kcore::ERROR_PARSING_CONFIG},
                      BadStart{"OutboundsNotAList", QByteArray(R"({"outbounds": 5})"), kcore::ERROR_BUILDING_CONFIG},
                      BadStart{"PortZero", QByteArray(R"({"outbounds": [{"type": "vless", "tag": "a", "server": "h.example", "server_port": 0}]})"),
                               kcore::ERROR_BUILDING_CONFIG},
                      BadStart{"PortTooLarge", QByteArray(R"({"outbounds": [{"type": "vless", "tag": "a", "server": "h.example", "server_port": 70000}]})"),
                               kcore::ERROR_BUILDING_CONFIG},
                      BadStart{"PortNegative", QByteArray(R"({"outbounds": [{"type": "vless", "tag": "a", "server": "h.example", "server_port": -5}]})"),
                               kcore::ERROR_BUILDING_CONFIG},
                      BadStart{"PortAsText", QByteArray(R"({"outbounds": [{"type": "vless", "tag": "a", "server": "h.example", "server_port": "443"}]})"),
                               kcore::ERROR_BUILDING_CONFIG},
                      BadStart{"PortNotWhole", QByteArray(R"({"outbounds": [{"type": "vless", "tag": "a", "server": "h.example", "server_port": 443.5}]})"),
                               kcore::ERROR_BUILDING_CONFIG},
                      BadStart{"PeerPortTooLarge", QByteArray(R"({"endpoints": [{"type": "wireguard", "tag": "w", "peers": [{"address": "h.example", "port": 65536}]}]})"),
                               kcore::ERROR_BUILDING_CONFIG}),
    [](const ::testing::TestParamInfo<BadStart>& test) { return std::string(test.param.name); });

TEST_F(CoreServiceTest, GroupsComeFromTheConfigurationsProxies) {
    // Uses the full list, whose order does not depend on the outbound in use.
    const auto list = groupsAfter([&] { startAndWait(); }, false);
    // Two groups come from two proxies: "select" holds the group "lowest" and both proxies, and
    // "lowest" holds the proxies alone.
    ASSERT_EQ(list.items_size(), 2);
    const auto& selector = list.items(0);
    EXPECT_EQ(selector.tag(), "select");
    EXPECT_TRUE(selector.selectable());
    EXPECT_EQ(selector.selected(), "lowest");
    EXPECT_EQ(tags(selector), (std::vector<std::string>{"lowest", "fast", "broken"}));
    EXPECT_TRUE(selector.items(0).is_group());
    EXPECT_EQ(list.items(1).tag(), "lowest");
    EXPECT_EQ(tags(list.items(1)), (std::vector<std::string>{"fast", "broken"}));
    EXPECT_FALSE(list.has_chain_hop());
}

TEST_F(CoreServiceTest, UrlTestSetsDelaysAndTheLowestGroupFollows) {
    startAndWait();
    kcore::UrlTestRequest request;
    request.set_tag("select");
    // Lists without a result for "fast", at index 1 behind "lowest", are passed over. The size
    // checks come first because a list may still have no groups.
    const auto tested = [](const kcore::OutboundGroupList& list) {
        return list.items_size() > 0 && list.items(0).items_size() > 1 && list.items(0).items(1).has_url_test_time();
    };
    const auto list = groupsAfter(
        [&] { EXPECT_EQ(call(&kcore::Core::Stub::UrlTest, request).code(), kcommon::OK); }, false, tested);
    const auto& selector = list.items(0);
    EXPECT_GT(selector.items(1).url_test_delay(), 0);
    // Delays from 65000 up stand for a failed test here: "fast" has to stay below that, and
    // "broken" has to reach it.
    EXPECT_LT(selector.items(1).url_test_delay(), 65000);
    EXPECT_TRUE(selector.items(1).has_url_test_time());
    EXPECT_GE(selector.items(2).url_test_delay(), 65000) << "a server in .invalid never answers";
    EXPECT_EQ(list.items(1).selected(), "fast");
    // The selector repeats the choice of its nested group, so a reader of "select" alone can tell
    // which server is behind "lowest".
    EXPECT_EQ(selector.items(0).group_selected_tag(), "fast");

    request.set_tag("nowhere");
    EXPECT_EQ(call(&kcore::Core::Stub::UrlTest, request).code(), kcommon::FAILED);
}

TEST_F(CoreServiceTest, SelectOutboundChangesTheSelectorOnly) {
    startAndWait();
    kcore::SelectOutboundRequest request;
    request.set_group_tag("select");
    request.set_outbound_tag("broken");
    // A change from the start (the lowest group's own test) may still be on its way: read on to the pick.
    const auto picked = [](const kcore::OutboundGroupList& list) {
        return list.items_size() > 0 && list.items(0).selected() == "broken";
    };
    const auto list = groupsAfter(
        [&] { EXPECT_EQ(call(&kcore::Core::Stub::SelectOutbound, request).code(), kcommon::OK); }, true, picked);
    EXPECT_EQ(list.items(0).selected(), "broken");
    // The main list leads with what is in use: the client takes its first item for the active proxy.
    EXPECT_EQ(tags(list.items(0)), (std::vector<std::string>{"broken", "lowest", "fast"}));
    EXPECT_TRUE(list.items(0).items(0).is_selected());

    // The pairs are refused for different reasons: "select" has no member "nowhere", while "fast"
    // is a member of "lowest" but that group makes its own choice.
    for (const auto& [group, outbound] : {std::pair{"select", "nowhere"}, std::pair{"lowest", "fast"}}) {
        request.set_group_tag(group);
        request.set_outbound_tag(outbound);
        EXPECT_EQ(call(&kcore::Core::Stub::SelectOutbound, request).code(), kcommon::FAILED)
            << group << '/' << outbound;
    }
}

TEST_F(CoreServiceTest, SpeedTestsShowInTheGroupsUntilCleared) {
    startAndWait();
    kcore::SpeedTestRequest request;
    request.set_tag("fast");
    request.set_size(1 << 20);
    EXPECT_EQ(call(&kcore::Core::Stub::DownloadTest, request).code(), kcommon::OK);
    // The download has already finished, so the list that follows the upload carries both speeds.
    // Index 1 is "fast", because "lowest" is in use and leads the main list.
    const auto tested =
        groupsAfter([&] { EXPECT_EQ(call(&kcore::Core::Stub::UploadTest, request).code(), kcommon::OK); });
    EXPECT_GT(tested.items(0).items(1).download_speed(), 0);
    EXPECT_GT(tested.items(0).items(1).upload_speed(), 0);
    const auto cleared = groupsAfter(
        [&] { EXPECT_EQ(call(&kcore::Core::Stub::ClearSpeedTests, kcommon::Empty()).code(), kcommon::OK); });
    EXPECT_EQ(cleared.items(0).items(1).download_speed(), 0);
}

// Returns a pointer into `group`, or null if the tag is absent. The list must outlive the pointer,
// and callers that dereference it directly rely on the tag being in their configuration.
const kcore::OutboundInfo* itemOf(const kcore::OutboundGroup& group, const std::string& tag) {
    const auto found = std::ranges::find(group.items(), tag, &kcore::OutboundInfo::tag);
    return found == group.items().end() ? nullptr : &*found;
}

// A group tag tests every member, the empty tag the proxy in use, as the url test does.
TEST_F(CoreServiceTest, SpeedTestsTakeGroupTagsAndTheEmptyTag) {
    // With "select" even "broken" gets a speed, although its url test fails. With the empty tag
    // only "fast" does, as the automatic choice leads to it.
    for (const auto& [tag, measured] : {std::pair{"select", std::vector<std::string>{"fast", "broken"}},
                                        std::pair{"", std::vector<std::string>{"fast"}}}) {
        // Each round has its own start and stop: the second expects a speed for "fast" alone, so
        // none may carry over from the first.
        startAndWait();
        kcore::SpeedTestRequest request;
        request.set_tag(tag);
        request.set_size(1 << 20);
        const auto speeds = [](const kcore::OutboundGroupList& list) {
            return list.items_size() > 0 && itemOf(list.items(0), "fast")->download_speed() > 0;
        };
        const auto list = groupsAfter(
            [&] { EXPECT_EQ(call(&kcore::Core::Stub::DownloadTest, request).code(), kcommon::OK); }, false, speeds);
        std::vector<std::string> seen;
        for (const auto& item : list.items(0).items())
            if (item.download_speed() > 0)
                seen.push_back(item.tag());
        EXPECT_EQ(seen, measured) << '"' << tag << '"';
        stop();
    }
}

// The main list's first item is the outbound in use: the url-test group with its member's delay and exit while it
// is chosen, the picked server with its own once the user picks one.
TEST_F(CoreServiceTest, TheMainListLeadsWithTheOutboundInUse) {
    // Waits for the test the core runs by itself after a start; nothing here asks for one.
    const auto tested = [](const kcore::OutboundGroupList& list) {
        return list.items_size() > 0 && list.items(0).items(0).url_test_delay() > 0;
    };
    const auto automatic = groupsAfter([&] { startAndWait(); }, true, tested);
    const auto& lowest = automatic.items(0).items(0);
    EXPECT_EQ(lowest.tag(), "lowest");
    EXPECT_EQ(lowest.group_selected_tag(), "fast");
    // Both delays are taken from the same list, so a newer measurement cannot come between them.
    EXPECT_EQ(lowest.url_test_delay(), itemOf(automatic.items(0), "fast")->url_test_delay());
    EXPECT_FALSE(lowest.ipinfo().ip().empty());

    kcore::SelectOutboundRequest request;
    request.set_group_tag("select");
    request.set_outbound_tag("broken");
    const auto picked = groupsAfter(
        [&] { EXPECT_EQ(call(&kcore::Core::Stub::SelectOutbound, request).code(), kcommon::OK); }, true,
        [](const kcore::OutboundGroupList& list) { return list.items(0).items(0).tag() == "broken"; });
    EXPECT_GE(picked.items(0).items(0).url_test_delay(), 65000) << "the picked server's own (failed) delay";
}

// After a reload the group is tested again by itself, as after a start.
TEST_F(CoreServiceTest, AReloadTestsTheNewProxiesByItself) {
    startAndWait();
    const auto reloaded = companion_->writeConfig(
        R"({"outbounds":[{"type":"hysteria2","tag":"other","server":"o.example","server_port":1,"password":"p"}]})");
    const auto list = groupsAfter(
        [&] {
            grpc::ClientContext context;
            withDeadline(context);
            kcore::CoreInfoResponse reply;
            ASSERT_TRUE(core_->HotReload(&context, startRequest(reloaded), &reply).ok());
        },
        false,
        [](const kcore::OutboundGroupList& list) {
            // Lists sent before the reload takes effect still hold the old proxies, so "other" may
            // be missing and the null case means read on.
            const auto* other = list.items_size() > 0 ? itemOf(list.items(0), "other") : nullptr;
            return other && other->url_test_delay() > 0;
        });
    EXPECT_TRUE(itemOf(list.items(0), "other")->has_url_test_time());
}

// Keep-top: the core tests every proxy while it picks, then only the kept ones stay awake; a sleeping one named
// in a test is answered.
TEST_F(CoreServiceTest, KeepTopPutsTheOthersToSleepAfterPicking) {
    const auto config = companion_->writeConfig(R"({"outbounds":[
        {"type":"vless","tag":"fast","server":"fast.example","server_port":443,"uuid":"u"},
        {"type":"vless","tag":"second","server":"second.example","server_port":443,"uuid":"u"},
        {"type":"trojan","tag":"broken","server":"down.invalid","server_port":443,"password":"p"}]})");
    const auto resting = [](const kcore::OutboundGroup& group) {
        std::vector<std::string> out;
        for (const auto& item : group.items())
            if (item.resting())
                out.push_back(item.tag());
        return out;
    };
    // Set before the start, so that the first pick already follows it.
    ASSERT_EQ(changeSettings(R"({"keep-top":1})"), kcore::EMPTY);
    // The group stream is opened before the start, and the status stream runs inside its action.
    // The first list with groups can then be caught while the core is still picking.
    const auto picking = groupsAfter([&] {
        statesUntil(kcore::STARTED, [&] { start(startRequest(config)); });
    }, false, [](const kcore::OutboundGroupList& list) { return list.items_size() > 0; });
    EXPECT_TRUE(picking.items(0).keep_top_picking());
    EXPECT_TRUE(resting(picking.items(0)).empty()) << "every proxy is loaded while the core picks";

    const auto picked = [](const kcore::OutboundGroupList& list) {
        return list.items_size() > 0 && !list.items(0).keep_top_picking();
    };
    // The empty action only waits: the new stream's opening list is read past, and the next one
    // with the picking over is kept.
    const auto kept = groupsAfter([] {}, false, picked);
    // Either answering proxy may win, so the names are taken from the result. If "fast" is kept,
    // "second" is the sleeping one to wake.
    const std::string fastest = kept.items(1).selected();
    const std::string other = fastest == "fast" ? "second" : "fast";
    // One of three proxies stays awake, which leaves two asleep; the nested group is not counted
    // as resting.
    EXPECT_EQ(resting(kept.items(0)).size(), 2u);
    EXPECT_FALSE(itemOf(kept.items(0), fastest)->resting());
    EXPECT_EQ(itemOf(kept.items(0), other)->url_test_delay(), 0) << "a sleeping proxy shows no delay";
    EXPECT_GT(itemOf(kept.items(0), other)->sort_delay(), 0) << "but sorts by the one it had";

    kcore::UrlTestRequest wake;
    wake.add_tags(other);
    // Copied before the test, because a sleeping proxy may already have a time from the picking.
    // Only a different time proves a new answer.
    const auto before = itemOf(kept.items(0), other)->url_test_time();
    const auto answered = groupsAfter(
        [&] { EXPECT_EQ(call(&kcore::Core::Stub::UrlTest, wake).code(), kcommon::OK); }, false,
        [&](const kcore::OutboundGroupList& list) {
            // Seconds and nanoseconds are both compared, since two tests can fall within the same
            // second.
            const auto time = itemOf(list.items(0), other)->url_test_time();
            return time.seconds() != before.seconds() || time.nanos() != before.nanos();
        });
    EXPECT_TRUE(itemOf(answered.items(0), other)->has_url_test_time());

    // Hand-picked tags win over the count; answering-only keeps the ones that answer.
    const auto restingAfter = [&](const std::string& settings) {
        std::vector<std::string> seen;
        const auto settled = [&](const kcore::OutboundGroupList& list) {
            if (list.items_size() == 0 || list.items(0).keep_top_picking())
                return false;
            // Stored from inside the predicate, and only for a list with the picking over, so
            // `seen` never holds a half-finished choice.
            seen = resting(list.items(0));
            return true;
        };
        groupsAfter([&] { EXPECT_EQ(changeSettings(settings), kcore::EMPTY); }, false, settled);
        return seen;
    };
    EXPECT_EQ(restingAfter(R"({"keep-tags":["broken"]})"), (std::vector<std::string>{"fast", "second"}));
    // The two answering proxies stay awake and "broken" alone sleeps, the reverse of the
    // hand-picked case above.
    EXPECT_EQ(restingAfter(R"({"keep-top":-2})"), (std::vector<std::string>{"broken"}));
    // TearDown resets the pick and the run state but not the settings, and later tests share this
    // core.
    EXPECT_EQ(changeSettings("{}"), kcore::EMPTY);
}

TEST_F(CoreServiceTest, HotReloadSwapsTheConfigurationOfARunningCore) {
    // A ClientContext serves a single call, so the reload further down has its own.
    grpc::ClientContext early;
    withDeadline(early);
    kcore::CoreInfoResponse reply;
    ASSERT_TRUE(core_->HotReload(&early, startRequest(companion_->writeConfig()), &reply).ok());
    EXPECT_EQ(reply.message_type(), kcore::INSTANCE_NOT_STARTED);

    startAndWait();
    const auto reloaded = companion_->writeConfig(
        R"({"outbounds":[{"type":"hysteria2","tag":"other","server":"o.example","server_port":1,"password":"p"}]})");
    const auto list = groupsAfter([&] {
        grpc::ClientContext context;
        withDeadline(context);
        ASSERT_TRUE(core_->HotReload(&context, startRequest(reloaded), &reply).ok());
        EXPECT_EQ(reply.message_type(), kcore::EMPTY);
    });
    // The old proxies are gone rather than merged with the new one, and the generated group
    // "lowest" is built again around it.
    EXPECT_EQ(tags(list.items(0)), (std::vector<std::string>{"lowest", "other"}));
}

TEST_F(CoreServiceTest, CallsThatNeedARunningCoreFailWhileStopped) {
    kcore::UrlTestRequest test;
    EXPECT_EQ(call(&kcore::Core::Stub::UrlTest, test).code(), kcommon::FAILED);
    // Names a group and a member that the sample has, so only the stopped state can cause the
    // refusal.
    kcore::SelectOutboundRequest select;
    select.set_group_tag("select");
    select.set_outbound_tag("fast");
    EXPECT_EQ(call(&kcore::Core::Stub::SelectOutbound, select).code(), kcommon::FAILED);
}

TEST_F(CoreServiceTest, StatisticsFlowOnceASecondWhileRunning) {
    startAndWait();
    grpc::ClientContext context;
    withDeadline(context);
    auto stream = core_->GetSystemInfoStream(&context, kcommon::Empty());
    kcore::SystemInfo first;
    kcore::SystemInfo second;
    ASSERT_TRUE(stream->Read(&first));
    ASSERT_TRUE(stream->Read(&second));
    context.TryCancel();
    stream->Finish();
    EXPECT_TRUE(second.traffic_available());
    EXPECT_GT(second.downlink(), 0);
    // The totals are compared between two messages, because they may stand still but must not
    // fall.
    EXPECT_GE(second.downlink_total(), first.downlink_total());
    EXPECT_EQ(second.current_profile(), "sample");
    // Names the server behind the automatic choice, not the group "lowest" that is selected.
    EXPECT_EQ(second.current_outbound(), "fast");
}

TEST_F(CoreServiceTest, LogListenerReplaysRecentLinesAtTheRequestedLevel) {
    startAndWait();
    grpc::ClientContext context;
    withDeadline(context);
    kcore::LogRequest request;
    request.set_level(kcore::INFO);
    // Opened after the start has finished, so the "started" line is expected among the replayed
    // ones.
    auto stream = core_->LogListener(&context, request);
    kcore::LogMessage line;
    bool sawStarted = false;
    // The flag is tested first: another Read after the line was found could wait for new output
    // until the deadline.
    while (!sawStarted && stream->Read(&line)) {
        EXPECT_GE(line.level(), kcore::INFO);
        sawStarted = line.message() == "started";
    }
    context.TryCancel();
    stream->Finish();
    EXPECT_TRUE(sawStarted);
}

TEST_F(CoreServiceTest, ChangeSettingsTakesJsonAndRefusesAnythingElse) {
    // Both texts must get a successful RPC, which changeSettings checks; only the message type
    // tells them apart.
    for (const auto& [json, expected] :
         {std::pair{R"({"log-level":"debug"})", kcore::EMPTY}, std::pair{"not json", kcore::ERROR_PARSING_CONFIG}})
        EXPECT_EQ(changeSettings(json), expected) << json;
}

} // namespace
