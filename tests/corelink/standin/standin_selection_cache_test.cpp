// The selector's pick outlives a stop and a restart of the core process, per profile, as a proxy core's cache keeps
// it; a pick whose proxy is gone falls back to the url-test group.
#include "standin_fixture.h"

namespace {

using namespace testsupport;

// The sample profile without its "broken" server, written over the same file to play an updated
// profile.
const QByteArray kWithoutBroken = R"({"outbounds":[
    {"type":"vless","tag":"fast","server":"fast.example","server_port":443,"uuid":"u"},
    {"type":"hysteria2","tag":"other","server":"o.example","server_port":1,"password":"p"}]})";

class SelectionCacheTest : public ::testing::Test {
protected:
    void SetUp() override { launch(); }
    void TearDown() override {
        // core_ is null while no process is up, either because the launch failed or because the
        // test took it down.
        if (core_)
            stop();
    }

    void launch() {
        // A failed assertion returns from this function only, so core_ stays null and TearDown has
        // nothing to stop.
        ASSERT_EQ(companion.launch().kind, Kind::Ready);
        core_ = companion.core();
    }
    void restartProcess() {
        // The stub talks to the process that is about to end, so it goes first; launch then makes
        // one for the new process. The working directory belongs to companion and survives, and
        // the cache file with it.
        core_.reset();
        companion.launcher.stop();
        launch();
    }
    QString cacheFile() const { return companion.path(QStringLiteral("work/data/selection-cache.json")); }
    // Writing the same name again replaces the content but keeps the path, which is how a test
    // updates a profile.
    QString config(const char* name, const QByteArray& content = sampleConfig()) const {
        const QString file = companion.path(QString::fromLatin1(name));
        writeFile(file, content);
        return file;
    }

    // Ends the running profile but not the core process; restartProcess does the latter.
    void stop() {
        grpc::ClientContext context;
        withDeadline(context);
        kcore::CoreInfoResponse reply;
        EXPECT_TRUE(core_->Stop(&context, kcommon::Empty(), &reply).ok());
    }

    // Starts the profile of that configuration file and answers the selector's choice once it runs.
    std::string startAndReadChoice(const QString& configFile) {
        // The stream stays open across the start, and a ClientContext serves one call only, so
        // Start gets its own.
        grpc::ClientContext context;
        withDeadline(context);
        // Subscribing before the start makes sure that the first filled group list cannot be
        // missed.
        auto stream = core_->MainOutboundsInfo(&context, kcommon::Empty());
        kcore::OutboundGroupList list;
        EXPECT_TRUE(stream->Read(&list)); // the current (empty) list comes at once
        {
            grpc::ClientContext starting;
            withDeadline(starting);
            kcore::CoreInfoResponse reply;
            EXPECT_TRUE(core_->Start(&starting, startRequest(configFile), &reply).ok());
            EXPECT_EQ(reply.message_type(), kcore::EMPTY);
        }
        bool read = true;
        // Empty lists are skipped until the profile's groups appear. A failed read, such as on a
        // passed deadline, ends the loop with read false, and items(0) is then not touched.
        while ((read = stream->Read(&list)) && list.items_size() == 0) {
        }
        // The stream would go on while the core runs, so it is cancelled before Finish; the
        // resulting status says nothing and is dropped.
        context.TryCancel();
        stream->Finish();
        EXPECT_TRUE(read) << "no group after the start";
        return read ? list.items(0).selected() : std::string();
    }

    void pick(const std::string& tag) {
        grpc::ClientContext context;
        withDeadline(context);
        kcore::SelectOutboundRequest request;
        request.set_group_tag("select");
        request.set_outbound_tag(tag);
        kcommon::Response response;
        // The call itself can succeed while the core refuses the pick, so both the call status and
        // the reply code are checked.
        ASSERT_TRUE(core_->SelectOutbound(&context, request, &response).ok());
        ASSERT_EQ(response.code(), kcommon::OK) << response.message();
    }

    // Declared before core_, so the stub is destroyed while its companion still exists.
    CompanionCore companion;
    std::unique_ptr<kcore::Core::Stub> core_;
};

TEST_F(SelectionCacheTest, APickOutlivesAStopAndARestartOfTheProcess) {
    const QString work = config("work.json");
    EXPECT_EQ(startAndReadChoice(work), "lowest");
    pick("broken");
    stop();
    EXPECT_EQ(startAndReadChoice(work), "broken") << "after Stop and Start";
    stop();
    restartProcess();
    EXPECT_EQ(startAndReadChoice(work), "broken") << "after a restart of the core";
    // The pick must be on disk, not just in the memory of the running core.
    EXPECT_TRUE(readFile(cacheFile()).contains("broken"));

    // Going back to the automatic choice is a pick like any other.
    pick("lowest");
    stop();
    EXPECT_EQ(startAndReadChoice(work), "lowest");
}

TEST_F(SelectionCacheTest, PicksAreKeptPerProfileAndAGoneProxyFallsBackToTheDefault) {
    const QString work = config("work.json");
    // Both files hold the same content, so only the file can tell the two profiles apart.
    const QString home = config("home.json");
    EXPECT_EQ(startAndReadChoice(work), "lowest");
    pick("broken");
    stop();
    EXPECT_EQ(startAndReadChoice(home), "lowest") << "another profile keeps its own choice";
    pick("fast");
    stop();
    EXPECT_EQ(startAndReadChoice(work), "broken");
    stop();

    // The profile was updated and lost the picked server: the default, until it comes back.
    config("work.json", kWithoutBroken);
    EXPECT_EQ(startAndReadChoice(work), "lowest");
    stop();
    config("work.json");
    // The start on "lowest" in between did not erase the stored pick: a fallback is not saved as a
    // choice.
    EXPECT_EQ(startAndReadChoice(work), "broken");
    stop();
    EXPECT_EQ(startAndReadChoice(home), "fast");
}

TEST_F(SelectionCacheTest, ADamagedCacheStartsOnTheDefaultAndIsReplacedByTheNextPick) {
    const QString work = config("work.json");
    // The core launched by SetUp has to be down before the cache is damaged, so that the next
    // launch is the one to read it.
    core_.reset();
    companion.launcher.stop();
    // A text cut short, a pick of the wrong type, an array where an object belongs, and 2 << 20 =
    // 2097152 blanks, which is 2 MiB without any JSON.
    for (const QByteArray& damaged : {QByteArray("{\"picks\":"), QByteArray(R"({"picks":{"x":["broken"]}})"),
                                      QByteArray("[1,2]"), QByteArray(2 << 20, ' ')}) {
        SCOPED_TRACE(damaged.left(40).toStdString());
        writeFile(cacheFile(), damaged);
        launch();
        EXPECT_EQ(startAndReadChoice(work), "lowest");
        pick("broken");
        stop();
        EXPECT_EQ(startAndReadChoice(work), "broken");
        stop();
        // Each round ends with the process down, so the next damaged file is written while no core
        // is using it.
        core_.reset();
        companion.launcher.stop();
    }
    // The loop leaves core_ null; with a core up again, TearDown has one to stop.
    launch();
}

} // namespace
