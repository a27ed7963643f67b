// The stand-in's helper calls: Parse (JSON and share links), FetchUrl, ExportDiagnostics and ListCrashReports.
#include "standin_fixture.h"

#include "raw_http_server.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {

using namespace testsupport;

// Exercises the core's helper calls on one companion that never starts a profile. Parse gets text
// or a pair of file paths, and its JSON answer is read back for the tags. FetchUrl runs against
// local servers that send scripted bytes, and the tests check the error code, the body and the
// requests that reached the server. The diagnostics and crash report tests exchange files with the
// core through the companion's folder, which the suite shares, so files left by one test are
// visible to the next.
class CoreToolsTest : public ::testing::Test {
protected:
    // The core trusts only trustedServer(), so HTTPS can be checked both ways without the system's CAs.
    static void SetUpTestSuite() {
        companion_ = new CompanionCore;
        const auto anchors = companion_->path(QStringLiteral("trusted.pem"));
        // Only the certificate is written, and before the launch, because its path goes to the
        // core in the environment of the new process.
        writeFile(anchors, QByteArray::fromStdString(trustedServer().certificatePem));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("SSL_CERT_FILE"), anchors);
        ASSERT_EQ(companion_->launch({}, 15s, environment).kind, Kind::Ready);
    }
    static const standin::TlsIdentity& trustedServer() {
        // Created on first use and kept for the whole test process, so the file the core trusts
        // and the servers started later present the same certificate. Generating it again would
        // give one the core rejects.
        static const auto identity = *standin::generateIdentity(standin::IdentityRole::Server);
        return identity;
    }
    static void TearDownTestSuite() {
        delete companion_;
        companion_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(companion_, nullptr);
        core_ = companion_->core();
    }

    // Demands a successful RPC only; a refused text is reported in the response code. Large inputs
    // pass a longer deadline than the default.
    kcore::ParseResponse parse(const kcore::ParseRequest& request, std::chrono::milliseconds deadline = 5s) {
        grpc::ClientContext context;
        withDeadline(context, deadline);
        kcore::ParseResponse response;
        EXPECT_TRUE(core_->Parse(&context, request, &response).ok());
        return response;
    }

    static CompanionCore* companion_;
    std::unique_ptr<kcore::Core::Stub> core_;
};

CompanionCore* CoreToolsTest::companion_ = nullptr;

// One row of the table. `name` becomes the test's name suffix, so it has to be unique and free of
// spaces and punctuation.
struct ParseCase {
    const char* name;
    const char* content;
    std::vector<std::string> tags; // empty: the parse must fail
};

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

// Each row runs as its own test, all against one companion that this suite launches for itself.
class CoreParseTest : public CoreToolsTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(CoreParseTest, AcceptsConfigurationsAndShareLinkLists) {
    kcore::ParseRequest request;
    request.set_content(GetParam().content);
    const auto response = parse(request);
    // A row without tags expects a refusal with a reason. Returning here keeps the content of a
    // failed answer from being parsed as JSON.
    if (GetParam().tags.empty()) {
        EXPECT_EQ(response.response_code(), kcommon::FAILED);
        EXPECT_FALSE(response.message().empty());
        return;
    }
    ASSERT_EQ(response.response_code(), kcommon::OK) << response.message();
    // The answer is a JSON configuration for either kind of input, so links and JSON are checked
    // in the same way.
    const auto config = nlohmann::json::parse(response.content());
    std::vector<std::string> tags;
    for (const auto& outbound : config["outbounds"])
        tags.push_back(outbound["tag"]);
    EXPECT_EQ(tags, GetParam().tags);
}

// The ShareLinks row mixes line ends, a blank line and a line that is no link: the two good links
// still come through, and %20 becomes a space. When no line is readable, as in NoReadableLink, the
// whole text fails. Ports are checked in both formats, so 70000 in a link is refused like 0 in
// JSON.
INSTANTIATE_TEST_SUITE_P(
    Contents, CoreParseTest,
    ::testing::Values(ParseCase{"Json",
                                R"({"outbounds":[{"type":"vless","tag":"a","server":"h","server_port":1,"uuid":"u"}]})",
                                {"a"}},
                      ParseCase{"ShareLinks",
                                "vless://uuid@one.example:443?security=tls#First\r\n\n"
                                "trojan://pw@two.example:443#Second%20One\nnot a link\n",
                                {"First", "Second One"}},
                      ParseCase{"NoReadableLink", "hello there\nftp://x@y:1#z", {}},
                      ParseCase{"BrokenJson", R"({"outbounds": [)", {}}, ParseCase{"Empty", "  \n", {}},
                      ParseCase{"JsonPortAsText",
                                R"({"outbounds":[{"type":"vless","tag":"a","server":"h","server_port":"443"}]})", {}},
                      ParseCase{"JsonPortZero",
                                R"({"outbounds":[{"type":"vless","tag":"a","server":"h","server_port":0}]})", {}},
                      ParseCase{"ShareLinkPortTooLarge", "vless://uuid@one.example:70000#First\n", {}}),
    [](const ::testing::TestParamInfo<ParseCase>& test) { return std::string(test.param.name); });

// Many links with one fragment get numbered tags. Numbering them once took quadratic time (about 30 s for these in
// an optimised build); the deadline leaves room for a sanitised build on a loaded machine, not for that.
TEST_F(CoreToolsTest, ParseNumbersThousandsOfRepeatedTagsWithinTheCallDeadline) {
    constexpr int kLinks = 20000;
    std::string links;
    // The ports run from 1 to 20000, all valid, so the links differ while their tags are the same.
    for (int i = 0; i < kLinks; ++i)
        links += "trojan://pw@h.example:" + std::to_string(1 + i % 60000) + "#Same\n";
    kcore::ParseRequest request;
    request.set_content(links);
    // The bound only ends a hang: a sanitizer build beside a whole-suite run and a compile once needed over 30 s.
    const auto response = parse(request, 120s);
    ASSERT_EQ(response.response_code(), kcommon::OK) << response.message();
    const auto outbounds = nlohmann::json::parse(response.content())["outbounds"];
    ASSERT_EQ(outbounds.size(), std::size_t{kLinks});
    // The first link keeps its tag, and numbering begins with the second: index 1 gets "(2)" and
    // the last index, 19999, gets "(20000)".
    EXPECT_EQ(outbounds[0]["tag"], "Same");
    EXPECT_EQ(outbounds[1]["tag"], "Same (2)");
    EXPECT_EQ(outbounds[kLinks - 1]["tag"], "Same (" + std::to_string(kLinks) + ")");
}

TEST_F(CoreToolsTest, ParseWithATempPathLeavesTheValidatedConfigurationAtTheProfilePath) {
    const auto temp = companion_->path(QStringLiteral("profile.json.tmp"));
    const auto profile = companion_->path(QStringLiteral("configs/profile.json"));
    writeFile(temp, "ss://YWVzLTI1Ni1nY206c2VjcmV0@ss.example:8388#Shadow");
    kcore::ParseRequest request;
    // With paths in place of content, the core reads the text from the temp path and writes the
    // result to the config path.
    request.set_config_path(profile.toStdString());
    request.set_temp_path(temp.toStdString());
    const auto response = parse(request);
    ASSERT_EQ(response.response_code(), kcommon::OK) << response.message();
    // The file and the answer have to be the same text, so a caller may use either.
    EXPECT_EQ(readFile(profile).toStdString(), response.content());
    EXPECT_EQ(QFileInfo(profile).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0) << "profiles hold passwords";

    // Points to a file that was never written and keeps the config path, so a failure that touched
    // the profile would show in the next comparison.
    request.set_temp_path(companion_->path(QStringLiteral("gone.tmp")).toStdString());
    EXPECT_EQ(parse(request).response_code(), kcommon::FAILED);
    EXPECT_EQ(readFile(profile).toStdString(), response.content()) << "a failed parse leaves the profile alone";
}

// Subscriptions usually serve their links as one Base64 text, in any of its usual shapes.
TEST_F(CoreToolsTest, ParseReadsBase64BodiesAsTheirLines) {
    const QByteArray links = "vless://uuid@one.example:443?security=tls#First\n"
                             "trojan://pw@two.example:443#Second%20One~~?>\n";
    // Cuts the text into lines of 76 characters with an end between them but none after the last.
    // The sample's 93 bytes give 124 Base64 characters, hence lines of 76 and 48; the CRLF case
    // adds its final line end itself.
    const auto wrapped = [](const QByteArray& text, const QByteArray& lineEnd) {
        QByteArray out;
        for (qsizetype at = 0; at < text.size(); at += 76)
            out += text.mid(at, 76) + (at + 76 < text.size() ? lineEnd : QByteArray());
        return out;
    };
    const auto standard = links.toBase64();
    const std::pair<const char*, QByteArray> bodies[] = {
        {"plain", links},
        {"standard", standard},
        {"unpadded", links.toBase64(QByteArray::OmitTrailingEquals)},
        {"url-safe", links.toBase64(QByteArray::Base64UrlEncoding)},
        {"url-safe unpadded", links.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)},
        {"wrapped at 76", wrapped(standard, "\n")},
        {"trailing newline", standard + "\n"},
        {"wrapped with CRLF", wrapped(standard, "\r\n") + "\r\n"},
    };
    // Checks the sample itself: if both alphabets gave the same text, the url-safe rows would only
    // repeat the standard ones.
    ASSERT_NE(standard, links.toBase64(QByteArray::Base64UrlEncoding)) << "the sample must use both alphabets";
    for (const auto& [name, body] : bodies) {
        kcore::ParseRequest request;
        request.set_content(body.toStdString());
        const auto response = parse(request);
        ASSERT_EQ(response.response_code(), kcommon::OK) << name << ": " << response.message();
        const auto config = nlohmann::json::parse(response.content());
        std::vector<std::string> tags;
        for (const auto& outbound : config["outbounds"])
            tags.push_back(outbound["tag"]);
        // %20 is decoded, while the characters ~~?> after it have to survive unchanged.
        EXPECT_EQ(tags, (std::vector<std::string>{"First", "Second One~~?>"})) << name;
    }
}

// Nesting is refused beyond what the client itself reads, before anything is built; what is accepted is printed
// in a size that grows with the input, not with the square of its depth.
TEST_F(CoreToolsTest, ParseRefusesNestingDeeperThanTheClientReads) {
    // The depth counts the outer object, so "x" holds depth - 1 arrays: 255 of them make 256 and
    // pass, 256 make 257 and fail. The last row shows that far deeper input still gets an orderly
    // answer.
    for (const auto& [depth, accepted] : {std::pair{10, true}, {256, true}, {257, false}, {100000, false}}) {
        const std::string inner = std::string(static_cast<std::size_t>(depth - 1), '[') +
                                  std::string(static_cast<std::size_t>(depth - 1), ']');
        const std::string content =
            R"({"outbounds":[{"type":"vless","tag":"a","server":"h","server_port":1,"uuid":"u"}],"x":)" + inner + "}";
        kcore::ParseRequest request;
        request.set_content(content);
        const auto response = parse(request, 20s);
        EXPECT_EQ(response.response_code(), accepted ? kcommon::OK : kcommon::FAILED) << depth;
        // At depth 256 the input is 597 characters, so the answer must stay below 11,940.
        // Indenting each level by two more spaces than the one around it would take over 100,000.
        if (accepted)
            EXPECT_LT(response.content().size(), 20 * content.size()) << depth;
        else
            EXPECT_TRUE(response.message().find("deeper") != std::string::npos) << response.message();
    }
}

// A configuration that would print beyond the largest answer the client reads is refused with a plain reason, and
// the profile file is not written. The answer-limit fault lowers the 64 MiB limit so the test stays small.
TEST_F(CoreToolsTest, ParseRefusesAConfigurationLargerThanAnAnswerMayBe) {
    // The fault is set at launch, so this test needs its own companion. The parse() helper talks
    // to the shared one and cannot be used here.
    CompanionCore small;
    ASSERT_EQ(small.launch(QStringLiteral("answer-limit=4096")).kind, Kind::Ready);
    const auto temp = small.path(QStringLiteral("huge.json.tmp"));
    const auto profile = small.path(QStringLiteral("configs/huge.json"));
    std::string links;
    // The links add up to 2,992 bytes, below the limit of 4096. It is therefore the printed
    // configuration that is too large, not the input.
    for (int i = 0; i < 100; ++i)
        links += "trojan://pw@h.example:" + std::to_string(1 + i) + "#Same\n";
    writeFile(temp, QByteArray::fromStdString(links));
    kcore::ParseRequest request;
    request.set_config_path(profile.toStdString());
    request.set_temp_path(temp.toStdString());
    grpc::ClientContext context;
    withDeadline(context);
    kcore::ParseResponse response;
    // The refusal is an ordinary answer: a reply over the limit would make the RPC itself fail and
    // lose the reason.
    ASSERT_TRUE(small.core()->Parse(&context, request, &response).ok());
    EXPECT_EQ(response.response_code(), kcommon::FAILED);
    EXPECT_EQ(response.message(), "The subscription is too large");
    EXPECT_FALSE(QFileInfo::exists(profile));

    // The same request is sent again with one link in the temp file, which shows that size alone
    // caused the refusal.
    writeFile(temp, "trojan://pw@h.example:1#One\n");
    // A ClientContext cannot be used for a second call.
    grpc::ClientContext again;
    withDeadline(again);
    ASSERT_TRUE(small.core()->Parse(&again, request, &response).ok());
    EXPECT_EQ(response.response_code(), kcommon::OK) << "below the limit: " << response.message();
    EXPECT_TRUE(QFileInfo::exists(profile));
}

// The server has to prove that it holds the key, so it needs both parts; the core is given the
// certificate alone.
RawHttpServer::Tls serverTls(const standin::TlsIdentity& identity) {
    return {QByteArray::fromStdString(identity.certificatePem), QByteArray::fromStdString(identity.privateKeyPem)};
}

// Two limits apply: `timeoutMs` is the core's own and 10 s bounds the RPC. Keep the first clearly
// below the second, or a slow server ends as a failed RPC instead of FETCH_URL_ERROR_TIMEOUT.
kcore::FetchUrlResponse fetch(kcore::Core::Stub& core, const QString& url, int timeoutMs) {
    grpc::ClientContext context;
    withDeadline(context, 10s);
    kcore::FetchUrlRequest request;
    request.set_url(url.toStdString());
    request.set_user_agent("QuillmarshTest/1.0");
    request.set_timeout_ms(timeoutMs);
    kcore::FetchUrlResponse response;
    // Failed downloads still give a successful RPC and are reported through the reply's error().
    const auto status = core.FetchUrl(&context, request, &response);
    EXPECT_TRUE(status.ok()) << status.error_message();
    return response;
}

TEST_F(CoreToolsTest, FetchUrlReturnsStatusLowerCaseHeadersAndBody) {
    // The same five bytes arrive in two framings, once with a length of 5 and once in chunks of 3
    // and 2. The body must come out the same, without the chunk sizes.
    for (const auto* response :
         {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nSubscription-Userinfo: upload=1\r\n"
          "Content-Length: 5\r\n\r\nhello",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n"}) {
        RawHttpServer server({response});
        const auto reply = fetch(*core_, server.url(QStringLiteral("/sub?token=1")), 5000);
        EXPECT_EQ(reply.error(), kcore::FETCH_URL_ERROR_NONE) << reply.error_detail();
        EXPECT_EQ(reply.status_code(), 200);
        EXPECT_EQ(reply.body(), "hello");
        for (const auto& header : reply.headers())
            EXPECT_EQ(QString::fromStdString(header.name()), QString::fromStdString(header.name()).toLower());
        // Stops the test if no request arrived, because front() needs a list that is not empty.
        ASSERT_EQ(server.requests().size(), 1);
        const auto request = server.requests().front();
        // The path and the query have to reach the server exactly as given.
        EXPECT_TRUE(request.startsWith("GET /sub?token=1 HTTP/1.1\r\n")) << request.toStdString();
        EXPECT_TRUE(request.contains("\r\nUser-Agent: QuillmarshTest/1.0\r\n")) << request.toStdString();
    }
}

TEST_F(CoreToolsTest, FetchUrlReportsFailuresAsCodes) {
    {
        // The scripted reply is empty, so the client waits until its 300 ms run out.
        RawHttpServer silent({QByteArray()});
        EXPECT_EQ(fetch(*core_, silent.url(), 300).error(), kcore::FETCH_URL_ERROR_TIMEOUT);
    }
    // Lives to the end of the test, so the port stays reserved for the fetch that expects a
    // refusal.
    const ClosedLoopbackPort closed;
    EXPECT_EQ(fetch(*core_, QStringLiteral("http://127.0.0.1:%1/").arg(closed.port()), 2000).error(),
              kcore::FETCH_URL_ERROR_REFUSED);
    // A scheme the core does not fetch is answered with OTHER, not with a connection error.
    EXPECT_EQ(fetch(*core_, QStringLiteral("ftp://127.0.0.1/"), 2000).error(), kcore::FETCH_URL_ERROR_OTHER);
    // The line break would start a header of its own in the request, so the whole URL has to be
    // refused.
    EXPECT_EQ(fetch(*core_, QStringLiteral("http://127.0.0.1/\r\nX-Injected: 1"), 2000).error(),
              kcore::FETCH_URL_ERROR_OTHER);
}

struct BadReply {
    const char* name;
    QList<QByteArray> responses; // one per connection
    kcore::FetchUrlError expected;
};

// Replies a server may send that must not pass as a downloaded body.
TEST_F(CoreToolsTest, FetchUrlRefusesTruncatedAndOversizedBodies) {
    // Bodies that stop early give RESET: 5 of 10 bytes, 99 of 100 after a redirect, or no final
    // chunk. An announced 40,000,000 exceeds 32 MiB, which is 33,554,432, and is refused although
    // only five bytes follow. Broken chunk framing gives OTHER: "zz" is no hexadecimal size, and a
    // chunk of size 2 must be followed by a line end, not by the rest of "hello".
    const BadReply cases[] = {
        {"body shorter than its length", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"},
         kcore::FETCH_URL_ERROR_RESET},
        {"body cut short after a redirect",
         {"HTTP/1.1 302 Found\r\nLocation: /moved\r\nContent-Length: 0\r\n\r\n",
          "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(99, 'x')},
         kcore::FETCH_URL_ERROR_RESET},
        {"announced length beyond 32 MiB", {"HTTP/1.1 200 OK\r\nContent-Length: 40000000\r\n\r\nhello"},
         kcore::FETCH_URL_ERROR_TOO_LARGE},
        {"malformed chunk-size line",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n"},
         kcore::FETCH_URL_ERROR_OTHER},
        {"chunked body closed before its last chunk",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"}, kcore::FETCH_URL_ERROR_RESET},
        {"chunk longer than its size", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n0\r\n\r\n"},
         kcore::FETCH_URL_ERROR_OTHER},
    };
    for (const auto& c : cases) {
        RawHttpServer server(c.responses);
        const auto reply = fetch(*core_, server.url(), 5000);
        EXPECT_EQ(reply.error(), c.expected) << c.name << ": " << reply.error_detail();
        // Some bytes did arrive in these cases; none may be handed on next to an error.
        EXPECT_TRUE(reply.body().empty()) << c.name;
    }
}

TEST_F(CoreToolsTest, FetchUrlRefusesUrlsItCannotReachSafely) {
    // Two URLs have ports outside 1 to 65535 and two have no host, so there is nothing to connect
    // to.
    for (const auto* url : {"http://127.0.0.1:99999/", "http://127.0.0.1:0/", "http:///no-host", "https://"})
        EXPECT_EQ(fetch(*core_, QString::fromLatin1(url), 2000).error(), kcore::FETCH_URL_ERROR_OTHER) << url;
}

TEST_F(CoreToolsTest, FetchUrlFollowsRedirectsWithoutLettingLocationWriteTheNextRequest) {
    // Created before the redirecting server, whose reply contains this one's URL.
    RawHttpServer target({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    RawHttpServer redirecting({QByteArray("HTTP/1.1 302 Found\r\nLocation: ") +
                               target.url(QStringLiteral("/next")).toUtf8() + "\r\nContent-Length: 0\r\n\r\n"});
    const auto followed = fetch(*core_, redirecting.url(), 5000);
    EXPECT_EQ(followed.error(), kcore::FETCH_URL_ERROR_NONE) << followed.error_detail();
    EXPECT_EQ(followed.body(), "ok");
    ASSERT_EQ(target.requests().size(), 1);
    EXPECT_TRUE(target.requests().front().startsWith("GET /next HTTP/1.1\r\n"));

    // A bare line feed inside Location must never turn into a header line of the request that follows it.
    const QByteArray hostile = "HTTP/1.1 302 Found\r\nLocation: /next\nX-Injected: yes\r\nContent-Length: 0\r\n\r\n";
    // The second reply is there in case the core follows the redirect. The result of the fetch is
    // not checked: refusing and following both pass, as long as no request carries the extra
    // header.
    RawHttpServer injecting({hostile, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    fetch(*core_, injecting.url(), 5000);
    for (const auto& request : injecting.requests())
        EXPECT_FALSE(request.toLower().contains("\nx-injected")) << request.toStdString();
}

TEST_F(CoreToolsTest, FetchUrlRepliesWithValidUtf8WhateverTheServerSends) {
    // The body contains a zero byte. QByteArrayLiteral takes its length from the literal, where a
    // conversion from a plain C string would stop at that byte.
    RawHttpServer server({QByteArrayLiteral("HTTP/1.1 200 OK\r\nX-Name: caf\xe9 \xff\xfe\r\nContent-Length: 3\r\n\r\n\xff\x00\xfe")});
    const auto reply = fetch(*core_, server.url(), 5000); // a string field with bad UTF-8 would not decode
    EXPECT_EQ(reply.error(), kcore::FETCH_URL_ERROR_NONE) << reply.error_detail();
    EXPECT_EQ(reply.body(), std::string("\xff\x00\xfe", 3)) << "the body is bytes and stays as sent";
    const auto header = std::ranges::find(reply.headers(), "x-name", &kcore::HttpHeader::name);
    ASSERT_NE(header, reply.headers().end());
    // Each invalid byte becomes one replacement character: one for the byte after "caf" and two
    // for the pair at the end.
    EXPECT_EQ(header->value(), "caf\uFFFD \uFFFD\uFFFD");
}

TEST_F(CoreToolsTest, FetchUrlOverHttpsTrustsOnlyVerifiedCertificates) {
    constexpr auto kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    {
        // The identity whose certificate the core was given at launch, so verification succeeds.
        const auto tls = serverTls(trustedServer());
        RawHttpServer trusted({kOk}, &tls);
        const auto reply = fetch(*core_, trusted.url(), 5000);
        EXPECT_EQ(reply.error(), kcore::FETCH_URL_ERROR_NONE) << reply.error_detail();
        EXPECT_EQ(reply.body(), "ok");
    }
    // Never from https down to plain http: the plain server gets no request.
    RawHttpServer plain({kOk});
    {
        const auto tls = serverTls(trustedServer());
        RawHttpServer downgrading({"HTTP/1.1 302 Found\r\nLocation: " + plain.url().toUtf8() +
                                   "\r\nContent-Length: 0\r\n\r\n"},
                                  &tls);
        const auto reply = fetch(*core_, downgrading.url(), 5000);
        EXPECT_EQ(reply.error(), kcore::FETCH_URL_ERROR_OTHER) << reply.error_detail();
        // The error alone would not show when the core gave up; the empty list shows that it sent
        // the plain server nothing.
        EXPECT_TRUE(plain.requests().isEmpty());
    }
    // Made in the same way as the trusted identity but newly generated, so the only difference is
    // that the core was never told to trust it.
    const auto stranger = serverTls(*standin::generateIdentity(standin::IdentityRole::Server));
    RawHttpServer untrusted({kOk}, &stranger);
    EXPECT_EQ(fetch(*core_, untrusted.url(), 5000).error(), kcore::FETCH_URL_ERROR_CERTIFICATE);
}

// Without `status` a failed RPC fails the test. A caller that expects a failure passes a pointer
// and checks the status itself.
kcore::ExportDiagnosticsResponse exportDiagnostics(kcore::Core::Stub& core,
                                                   const kcore::ExportDiagnosticsRequest& request,
                                                   grpc::Status* status = nullptr) {
    grpc::ClientContext context;
    withDeadline(context);
    kcore::ExportDiagnosticsResponse response;
    const auto result = core.ExportDiagnostics(&context, request, &response);
    if (status)
        *status = result;
    else
        EXPECT_TRUE(result.ok()) << result.error_message();
    return response;
}

TEST_F(CoreToolsTest, ExportDiagnosticsWritesAZipInlineOrToAFile) {
    kcore::ExportDiagnosticsRequest request;
    (*request.mutable_extra_files())["logs/app.log"] = "line one\n";
    (*request.mutable_generic_files())["device.json"] = "{}";
    request.set_inline_(true);
    const auto inlined = exportDiagnostics(*core_, request);
    EXPECT_TRUE(inlined.content().starts_with("PK\x03\x04"));
    // ZIP stores entry names uncompressed, so the name can be searched for in the raw bytes.
    EXPECT_NE(inlined.content().find("logs/app.log"), std::string::npos);
    EXPECT_FALSE(inlined.encrypted());

    // The same request is used again with a destination, so both forms are checked with the same
    // entries.
    request.set_inline_(false);
    const auto destination = companion_->path(QStringLiteral("export/diagnostics.zip"));
    request.set_destination_path(destination.toStdString());
    const auto written = exportDiagnostics(*core_, request);
    EXPECT_EQ(written.path(), destination.toStdString());
    EXPECT_TRUE(readFile(destination).startsWith("PK\x03\x04"));
    // The group and others must not be able to read the exported file.
    EXPECT_EQ(QFileInfo(destination).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(CoreToolsTest, ExportDiagnosticsRefusesEntriesThatEscapeTheArchive) {
    // The names cover a leading parent step, an absolute path and parent steps in the middle:
    // logs/../../x goes down one folder and up two, so it ends outside.
    for (const auto* name : {"../outside.txt", "/etc/passwd", "logs/../../x"}) {
        kcore::ExportDiagnosticsRequest request;
        request.set_inline_(true);
        (*request.mutable_extra_files())[name] = "x";
        grpc::Status status;
        exportDiagnostics(*core_, request, &status);
        // Here the RPC itself fails, unlike Parse and FetchUrl, which report a refusal inside a
        // successful reply.
        EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << name;
    }
}

TEST_F(CoreToolsTest, ListCrashReportsShowsTheCoresCrashOutput) {
    // Written by the test in place of a real crash, so the core only has to find and classify the
    // file.
    writeFile(companion_->path(QStringLiteral("work/data/stderrGRPC_NORMAL.log")), "panic: boom\n\ngoroutine 1\n");
    grpc::ClientContext context;
    withDeadline(context);
    kcore::CrashReportList list;
    ASSERT_TRUE(core_->ListCrashReports(&context, kcommon::Empty(), &list).ok());
    // Counts on no earlier test having left another report in the shared work folder.
    ASSERT_EQ(list.reports_size(), 1);
    EXPECT_EQ(list.reports(0).name(), "stderrGRPC_NORMAL.log");
    EXPECT_TRUE(list.reports(0).is_crash());
    EXPECT_EQ(list.reports(0).source(), "core");
    EXPECT_FALSE(list.reports(0).crashed_at().empty());
}

TEST_F(CoreToolsTest, ListCrashReportsNamesCrashFoldersButNoLinkedOnes) {
    writeFile(companion_->path(QStringLiteral("work/crash_reports/2026-03-01T08-15-30/go.log")),
              "fatal error: concurrent map writes\n");
    writeFile(companion_->path(QStringLiteral("outside/go.log")), "panic: not the core's\n");
    // The link's name has the form of a genuine crash folder and its target holds a crash log, so
    // only its being a link can keep it out of the list.
    ASSERT_TRUE(QFile::link(companion_->path(QStringLiteral("outside")),
                            companion_->path(QStringLiteral("work/crash_reports/2026-03-02T00-00-00"))));
    grpc::ClientContext context;
    withDeadline(context);
    kcore::CrashReportList list;
    ASSERT_TRUE(core_->ListCrashReports(&context, kcommon::Empty(), &list).ok());
    std::vector<std::string> folders;
    for (const auto& report : list.reports()) {
        // Other tests may have left logs that are listed with the source "core", so the check is
        // limited to the crash folders.
        if (report.source() == "crash_reports") {
            folders.push_back(report.name());
            // The time comes from the folder's name: the hyphens between hours, minutes and
            // seconds turn into colons, and Z marks it as UTC.
            EXPECT_EQ(report.crashed_at(), "2026-03-01T08:15:30Z");
            EXPECT_TRUE(report.is_crash());
        }
    }
    EXPECT_EQ(folders, std::vector<std::string>{"2026-03-01T08-15-30"});
}

TEST_F(CoreToolsTest, ListCrashReportsNamesFilesInValidUtf8) {
    const auto data = companion_->path(QStringLiteral("work/data/")).toStdString();
    // Kept as a std::string, because converting these bytes to a QString would not preserve them.
    const auto oddName = data + "stderr\xff\xfe.log"; // a file name need not be UTF-8
    // The folder may not exist yet when this test runs alone, and fopen does not create folders.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data)));
    {
        std::FILE* file = std::fopen(oddName.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("fatal error: out of memory\n", file);
        std::fclose(file);
    }
    grpc::ClientContext context;
    withDeadline(context);
    kcore::CrashReportList list;
    const auto status = core_->ListCrashReports(&context, kcommon::Empty(), &list); // bad UTF-8 would not decode
    // Removed before the assertions, so that a failing one cannot leave the file for other tests
    // to list.
    std::remove(oddName.c_str());
    ASSERT_TRUE(status.ok()) << status.error_message();
    // Each of the two invalid bytes in the file name appears as one replacement character.
    const auto found = std::ranges::find(list.reports(), "stderr\uFFFD\uFFFD.log", &kcore::CrashReport::name);
    ASSERT_NE(found, list.reports().end());
    EXPECT_TRUE(found->is_crash());
}

TEST_F(CoreToolsTest, GetLanIpAnswersWithoutFailing) {
    grpc::ClientContext context;
    withDeadline(context);
    kcore::LANIPResponse response;
    EXPECT_TRUE(core_->GetLANIP(&context, kcommon::Empty(), &response).ok());
    // An empty answer passes too, so the test also holds on a machine without a local network.
    EXPECT_EQ(response.ip().find("127."), std::string::npos) << "never the loopback address";
}

} // namespace
