// libkorvane-core.so through its C entry points, loaded the way the client loads it.
#include "standin_fixture.h"

#include <cstdlib>
#include <dlfcn.h>

namespace {

using namespace testsupport;

// Binds the library's C functions to typed pointers. Members are initialized in declaration order,
// so handle must stay above the pointers, whose initializers read it through symbol.
struct CoreLibrary {
    using Setup = char* (*)(char*, char*, char*, int, char*, char*, long long, unsigned char);
    using GetServerPublicKey = char* (*)();
    using AddGrpcClientPublicKey = char* (*)(char*);
    using FreeString = void (*)(char*);
    using ParseCli = char* (*)(int, char**);

    // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
    // library's symbols from being used to resolve those of others.
    void* handle = ::dlopen(StandinLauncher::libraryPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    Setup setup = symbol<Setup>("setup");
    GetServerPublicKey getServerPublicKey = symbol<GetServerPublicKey>("GetServerPublicKey");
    AddGrpcClientPublicKey addGrpcClientPublicKey = symbol<AddGrpcClientPublicKey>("AddGrpcClientPublicKey");
    FreeString freeString = symbol<FreeString>("freeString");
    ParseCli parseCli = symbol<ParseCli>("parseCli");

    template <typename F> F symbol(const char* name) const {
        // A library that failed to load must not reach dlsym, where a null handle can mean a
        // search of the whole process.
        return handle ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
    }
    bool loaded() const { return setup && getServerPublicKey && addGrpcClientPublicKey && freeString && parseCli; }

    // Copies a returned text and gives it back to the library, as the client does.
    std::optional<std::string> take(char* text) const {
        // Null and empty text are different answers, and the tests tell them apart: null becomes
        // nullopt, while an empty text is copied and freed like any other.
        if (!text)
            return std::nullopt;
        std::string copy(text);
        freeString(text);
        return copy;
    }

    std::optional<std::string> runCommand(std::vector<std::string> words) const {
        std::vector<char*> argv;
        // The loop must take references: argv points into the strings held by words, and pointers
        // into loop copies would dangle. words lives until the call returns.
        for (auto& word : words)
            argv.push_back(word.data());
        // C argument lists end with a null pointer, which is not part of the count passed below.
        argv.push_back(nullptr);
        return take(parseCli(static_cast<int>(words.size()), argv.data()));
    }
};

// Sets variables for the lifetime of the object.
struct ScopedCoreEnvironment {
    explicit ScopedCoreEnvironment(const QProcessEnvironment& environment)
        : keys(environment.keys()) {
        // The destructor unsets these names and does not bring back earlier values, so use it for
        // variables that nothing else in the process relies on.
        for (const auto& key : keys)
            qputenv(key.toLatin1().constData(), environment.value(key).toUtf8());
    }
    ~ScopedCoreEnvironment() {
        for (const auto& key : keys)
            qunsetenv(key.toLatin1().constData());
    }
    QStringList keys;
};

// Makes one call as the given client. A refused handshake and a passed deadline both come back as
// false, so a refusal is only telling next to an accepted call on the same port.
bool helloAccepted(quint16 port, const std::string& serverPem, const standin::TlsIdentity& identity) {
    auto stub = hello::Hello::NewStub(mutualTlsChannel(port, serverPem, identity));
    grpc::ClientContext context;
    withDeadline(context);
    hello::HelloRequest request;
    request.set_name("test");
    hello::HelloResponse response;
    return stub->SayHello(&context, request, &response).ok();
}

// setup starts one core for the life of the process: this test runs in a process of its own (the suite isolates it).
TEST(CoreLibraryTest, SetupServesTheCoreAndAcceptsOnlyAddedClientCertificates) {
    const CoreLibrary library;
    ASSERT_TRUE(library.loaded()) << ::dlerror();
    EXPECT_EQ(library.take(library.getServerPublicKey()), "") << "no certificate before setup";
    // Before setup there is no core to add a client to, so the answer is an error text. The
    // temporary string lives until the whole expression ends, long enough for the call.
    EXPECT_NE(library.take(library.addGrpcClientPublicKey(std::string(clientIdentity().certificatePem).data())), "");

    const auto root = makeTempDir();
    // setup returns only an error text and no port, so the port has to be chosen beforehand.
    const auto port = StandinLauncher::freeLoopbackPort();
    auto dir = [&](const char* name) { return QString(root.path() + u'/' + QLatin1String(name)).toStdString(); };
    // The entry points take non-const char pointers, hence named, modifiable strings; the second
    // setup below passes the same ones again.
    auto base = dir("base");
    auto working = dir("work");
    auto temp = dir("tmp");
    auto listen = "127.0.0.1:" + std::to_string(port);
    std::string secret = "library-secret";
    EXPECT_EQ(
        library.take(library.setup(base.data(), working.data(), temp.data(), 1, listen.data(), secret.data(), 0, 0)),
        "");
    const auto serverPem = library.take(library.getServerPublicKey()).value_or("");
    ASSERT_NE(serverPem.find("BEGIN CERTIFICATE"), std::string::npos);

    // The same identity is tried before and after it is added, so only the adding can explain the
    // change from refused to accepted.
    EXPECT_FALSE(helloAccepted(port, serverPem, clientIdentity(0))) << "nothing is accepted before it is added";
    auto pem = clientIdentity(0).certificatePem;
    EXPECT_EQ(library.take(library.addGrpcClientPublicKey(pem.data())), "");
    EXPECT_TRUE(helloAccepted(port, serverPem, clientIdentity(0)));
    // Adding one client must not open the core to others.
    EXPECT_FALSE(helloAccepted(port, serverPem, clientIdentity(1)));

    // The PEM frame is right and only the body is broken, so looking for the BEGIN line would not
    // be enough to refuse it.
    std::string notACertificate = "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n";
    EXPECT_NE(library.take(library.addGrpcClientPublicKey(notACertificate.data())), "");
    EXPECT_EQ(
        library.take(library.setup(base.data(), working.data(), temp.data(), 1, listen.data(), secret.data(), 0, 0)),
        "")
        << "a second setup keeps the running core";
    // An unchanged certificate shows that the second setup neither replaced the core's identity
    // nor made a new one.
    EXPECT_EQ(library.take(library.getServerPublicKey()), serverPem);
}

TEST(CoreLibraryTest, ParseCliRunsTheTunnelCommandsAgainstTheService) {
    const CoreLibrary library;
    ASSERT_TRUE(library.loaded()) << ::dlerror();
    BackgroundService service;
    ASSERT_EQ(service.launch().kind, Kind::Ready);
    const ScopedCoreEnvironment inherited(service.environment()); // parseCli's child inherits it
    const QString request = service.writeRequest(tunnelRequest(sampleConfig()));
    // No text means success. It doesn't prove that the command reached the service, which is why
    // the engine status is asked separately.
    EXPECT_EQ(library.runCommand({"quillmarsh", "tunnel", "connect", request.toStdString()}), std::nullopt);
    EXPECT_EQ(service.engineStatus(), "started");
    EXPECT_EQ(library.runCommand({"quillmarsh", "tunnel", "disconnect"}), std::nullopt);
    EXPECT_EQ(service.engineStatus(), "stopped");
    // A command that fails comes back as text, here because the request file cannot be opened.
    const auto refused = library.runCommand({"quillmarsh", "tunnel", "connect", "/nonexistent/request.json"});
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("cannot read the tunnel request"), std::string::npos) << *refused;
    // With the last word missing, the answer is the usage text.
    const auto unknown = library.runCommand({"quillmarsh", "tunnel"});
    ASSERT_TRUE(unknown.has_value());
    EXPECT_NE(unknown->find("usage"), std::string::npos) << *unknown;
}

} // namespace
