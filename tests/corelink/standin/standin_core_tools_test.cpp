// The stand-in's helper calls: Parse (JSON and share links), FetchUrl, ExportDiagnostics and ListCrashReports.
#include "standin_fixture.h"

#include <QFileInfo>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace testsupport;

class CoreToolsTest : public ::testing::Test {
protected:
    // The core trusts only trustedServer(), so HTTPS can be checked both ways without the system's CAs.
    static void SetUpTestSuite() {
        companion_ = new CompanionCore;
        const auto anchors = companion_->path(QStringLiteral("trusted.pem"));
        writeFile(anchors, QByteArray::fromStdString(trustedServer().certificatePem));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("SSL_CERT_FILE"), anchors);
        ASSERT_EQ(companion_->launch({}, 15s, environment).kind, Kind::Ready);
    }
    static const standin::TlsIdentity& trustedServer() {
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

    kcore::ParseResponse parse(const kcore::ParseRequest& request) {
        grpc::ClientContext context;
        withDeadline(context);
        kcore::ParseResponse response;
        EXPECT_TRUE(core_->Parse(&context, request, &response).ok());
        return response;
    }

    static CompanionCore* companion_;
    std::unique_ptr<kcore::Core::Stub> core_;
};

CompanionCore* CoreToolsTest::companion_ = nullptr;

struct ParseCase {
    const char* name;
    const char* content;
    std::vector<std::string> tags; // empty: the parse must fail
};

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

class CoreParseTest : public CoreToolsTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(CoreParseTest, AcceptsConfigurationsAndShareLinkLists) {
    kcore::ParseRequest request;
    request.set_content(GetParam().content);
    const auto response = parse(request);
    if (GetParam().tags.empty()) {
        EXPECT_EQ(response.response_code(), kcommon::FAILED);
        EXPECT_FALSE(response.message().empty());
        return;
    }
    ASSERT_EQ(response.response_code(), kcommon::OK) << response.message();
    const auto config = nlohmann::json::parse(response.content());
    std::vector<std::string> tags;
    for (const auto& outbound : config["outbounds"])
        tags.push_back(outbound["tag"]);
    EXPECT_EQ(tags, GetParam().tags);
}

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
                      ParseCase{"BrokenJson", R"({"outbounds": [)", {}}, ParseCase{"Empty", "  \n", {}}),
    [](const ::testing::TestParamInfo<ParseCase>& test) { return std::string(test.param.name); });

TEST_F(CoreToolsTest, ParseWithATempPathLeavesTheValidatedConfigurationAtTheProfilePath) {
    const auto temp = companion_->path(QStringLiteral("profile.json.tmp"));
    const auto profile = companion_->path(QStringLiteral("configs/profile.json"));
    writeFile(temp, "ss://YWVzLTI1Ni1nY206c2VjcmV0@ss.example:8388#Shadow");
    kcore::ParseRequest request;
    request.set_config_path(profile.toStdString());
    request.set_temp_path(temp.toStdString());
    const auto response = parse(request);
    ASSERT_EQ(response.response_code(), kcommon::OK) << response.message();
    EXPECT_EQ(readFile(profile).toStdString(), response.content());
    EXPECT_EQ(QFileInfo(profile).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0) << "profiles hold passwords";

    request.set_temp_path(companion_->path(QStringLiteral("gone.tmp")).toStdString());
    EXPECT_EQ(parse(request).response_code(), kcommon::FAILED);
    EXPECT_EQ(readFile(profile).toStdString(), response.content()) << "a failed parse leaves the profile alone";
}

// Accepts one connection (over TLS with the given identity), records the request and answers with a canned
// response, or says nothing when the response is empty.
class OneShotHttpServer {
public:
    explicit OneShotHttpServer(std::string response, const standin::TlsIdentity* tls = nullptr)
        : response_(std::move(response))
        , tls_(tls) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~OneShotHttpServer() {
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    quint16 port() const { return port_; }
    std::string request() {
        if (thread_.joinable())
            thread_.join();
        return request_;
    }

private:
    void serve() {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0)
            return;
        const int connection = ::accept(listener_, nullptr, nullptr);
        timeval fiveSeconds{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &fiveSeconds, sizeof fiveSeconds);
        SSL_CTX* context = nullptr;
        SSL* ssl = nullptr;
        if (tls_) {
            context = SSL_CTX_new(TLS_server_method());
            BIO* cert = BIO_new_mem_buf(tls_->certificatePem.data(), static_cast<int>(tls_->certificatePem.size()));
            BIO* key = BIO_new_mem_buf(tls_->privateKeyPem.data(), static_cast<int>(tls_->privateKeyPem.size()));
            X509* x509 = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
            EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
            SSL_CTX_use_certificate(context, x509);
            SSL_CTX_use_PrivateKey(context, pkey);
            X509_free(x509);
            EVP_PKEY_free(pkey);
            BIO_free(cert);
            BIO_free(key);
            ssl = SSL_new(context);
            SSL_set_fd(ssl, connection);
        }
        auto receive = [&](char* buffer, int size) {
            return ssl ? SSL_read(ssl, buffer, size) : static_cast<int>(::read(connection, buffer, size));
        };
        if (!ssl || SSL_accept(ssl) == 1) {
            char buffer[4096];
            int n = 0;
            while (request_.find("\r\n\r\n") == std::string::npos && (n = receive(buffer, sizeof buffer)) > 0)
                request_.append(buffer, static_cast<std::size_t>(n));
            if (!response_.empty())
                ssl ? SSL_write(ssl, response_.data(), static_cast<int>(response_.size()))
                    : ::send(connection, response_.data(), response_.size(), MSG_NOSIGNAL);
            else // silent: hold the connection until the client gives up
                while (receive(buffer, sizeof buffer) > 0) {
                }
        }
        SSL_free(ssl);
        SSL_CTX_free(context);
        ::close(connection);
    }

    std::string response_;
    const standin::TlsIdentity* tls_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::string request_;
};

kcore::FetchUrlResponse fetch(kcore::Core::Stub& core, const std::string& url, int timeoutMs) {
    grpc::ClientContext context;
    withDeadline(context, 10s);
    kcore::FetchUrlRequest request;
    request.set_url(url);
    request.set_user_agent("QuillmarshTest/1.0");
    request.set_timeout_ms(timeoutMs);
    kcore::FetchUrlResponse response;
    EXPECT_TRUE(core.FetchUrl(&context, request, &response).ok());
    return response;
}

TEST_F(CoreToolsTest, FetchUrlReturnsStatusLowerCaseHeadersAndBody) {
    for (const auto* response :
         {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nSubscription-Userinfo: upload=1\r\n"
          "Content-Length: 5\r\n\r\nhello",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n"}) {
        OneShotHttpServer server(response);
        const auto reply = fetch(*core_, "http://127.0.0.1:" + std::to_string(server.port()) + "/sub?token=1", 5000);
        EXPECT_EQ(reply.error(), kcore::FETCH_URL_ERROR_NONE) << reply.error_detail();
        EXPECT_EQ(reply.status_code(), 200);
        EXPECT_EQ(reply.body(), "hello");
        for (const auto& header : reply.headers())
            EXPECT_EQ(QString::fromStdString(header.name()), QString::fromStdString(header.name()).toLower());
        const auto request = server.request();
        EXPECT_TRUE(request.starts_with("GET /sub?token=1 HTTP/1.1\r\n")) << request;
        EXPECT_NE(request.find("\r\nUser-Agent: QuillmarshTest/1.0\r\n"), std::string::npos) << request;
    }
}

TEST_F(CoreToolsTest, FetchUrlReportsFailuresAsCodes) {
    {
        OneShotHttpServer silent({});
        EXPECT_EQ(fetch(*core_, "http://127.0.0.1:" + std::to_string(silent.port()) + "/", 300).error(),
                  kcore::FETCH_URL_ERROR_TIMEOUT);
    }
    const auto closedPort = StandinLauncher::freeLoopbackPort();
    EXPECT_EQ(fetch(*core_, "http://127.0.0.1:" + std::to_string(closedPort) + "/", 2000).error(),
              kcore::FETCH_URL_ERROR_REFUSED);
    EXPECT_EQ(fetch(*core_, "ftp://127.0.0.1/", 2000).error(), kcore::FETCH_URL_ERROR_OTHER);
    EXPECT_EQ(fetch(*core_, "http://127.0.0.1/\r\nX-Injected: 1", 2000).error(), kcore::FETCH_URL_ERROR_OTHER);
}

TEST_F(CoreToolsTest, FetchUrlOverHttpsTrustsOnlyVerifiedCertificates) {
    constexpr auto kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    {
        OneShotHttpServer trusted(kOk, &trustedServer());
        const auto reply = fetch(*core_, "https://127.0.0.1:" + std::to_string(trusted.port()) + "/", 5000);
        EXPECT_EQ(reply.error(), kcore::FETCH_URL_ERROR_NONE) << reply.error_detail();
        EXPECT_EQ(reply.body(), "ok");
    }
    const auto stranger = *standin::generateIdentity(standin::IdentityRole::Server);
    OneShotHttpServer untrusted(kOk, &stranger);
    EXPECT_EQ(fetch(*core_, "https://127.0.0.1:" + std::to_string(untrusted.port()) + "/", 5000).error(),
              kcore::FETCH_URL_ERROR_CERTIFICATE);
}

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
    EXPECT_NE(inlined.content().find("logs/app.log"), std::string::npos);
    EXPECT_FALSE(inlined.encrypted());

    request.set_inline_(false);
    const auto destination = companion_->path(QStringLiteral("export/diagnostics.zip"));
    request.set_destination_path(destination.toStdString());
    const auto written = exportDiagnostics(*core_, request);
    EXPECT_EQ(written.path(), destination.toStdString());
    EXPECT_TRUE(readFile(destination).startsWith("PK\x03\x04"));
    EXPECT_EQ(QFileInfo(destination).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(CoreToolsTest, ExportDiagnosticsRefusesEntriesThatEscapeTheArchive) {
    for (const auto* name : {"../outside.txt", "/etc/passwd", "logs/../../x"}) {
        kcore::ExportDiagnosticsRequest request;
        request.set_inline_(true);
        (*request.mutable_extra_files())[name] = "x";
        grpc::Status status;
        exportDiagnostics(*core_, request, &status);
        EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << name;
    }
}

TEST_F(CoreToolsTest, ListCrashReportsShowsTheCoresCrashOutput) {
    writeFile(companion_->path(QStringLiteral("work/data/stderrGRPC_NORMAL.log")), "panic: boom\n\ngoroutine 1\n");
    grpc::ClientContext context;
    withDeadline(context);
    kcore::CrashReportList list;
    ASSERT_TRUE(core_->ListCrashReports(&context, kcommon::Empty(), &list).ok());
    ASSERT_EQ(list.reports_size(), 1);
    EXPECT_EQ(list.reports(0).name(), "stderrGRPC_NORMAL.log");
    EXPECT_TRUE(list.reports(0).is_crash());
    EXPECT_EQ(list.reports(0).source(), "core");
    EXPECT_FALSE(list.reports(0).crashed_at().empty());
}

TEST_F(CoreToolsTest, GetLanIpAnswersWithoutFailing) {
    grpc::ClientContext context;
    withDeadline(context);
    kcore::LANIPResponse response;
    EXPECT_TRUE(core_->GetLANIP(&context, kcommon::Empty(), &response).ok());
    EXPECT_EQ(response.ip().find("127."), std::string::npos) << "never the loopback address";
}

} // namespace
