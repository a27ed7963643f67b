// The stand-in's gRPC port under a local flood of idle connections.
#include "standin_fixture.h"

#include <QFile>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

using namespace testsupport;

// The resident memory of a process, from /proc.
qint64 residentBytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const auto match = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

// Idle TCP connections to a loopback port, held open until the object goes.
class IdleConnections {
public:
    ~IdleConnections() {
        for (const int fd : fds_)
            ::close(fd);
    }
    // Opens more up to `total`; a connect completes once the kernel queues it, accepted or not.
    void openUpTo(std::size_t total, quint16 port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        while (fds_.size() < total) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0) << std::strerror(errno);
            ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
                << fds_.size() << ": " << std::strerror(errno);
            fds_.push_back(fd);
        }
    }

private:
    std::vector<int> fds_;
};

grpc::Status systemInfo(const CompanionCore& companion) {
    grpc::ClientContext context;
    withDeadline(context, 30s);
    kcore::SystemInfo info;
    return companion.core()->GetSystemInfo(&context, kcommon::Empty(), &info);
}

// Under a descriptor limit of 1,024 (soft and hard alike, so the core cannot lift it), 2,000 and then 6,000 silent
// connections: the core keeps accepting, answers the next call each time, and holds only a bounded number of them.
TEST(StandinConnectionFlood, IdleConnectionsPastTheDescriptorLimitLeaveTheCoreAnswering) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < 6200)
        GTEST_SKIP() << "this test needs 6,200 descriptors of its own";
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);

    CompanionCore companion;
    companion.launcher.process().setChildProcessModifier([] {
        const rlimit low{1024, 1024};
        ::setrlimit(RLIMIT_NOFILE, &low);
    });
    // Freed memory is handed back at once, so the resident size shows what the core holds.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":quarantine_size_mb=4"));
    ASSERT_EQ(companion.launch({}, 15s, environment).kind, Kind::Ready) << companion.launcher.standardError().toStdString();
    ASSERT_TRUE(systemInfo(companion).ok());
    const qint64 pid = companion.launcher.process().processId();
    const qint64 before = residentBytes(pid);
    ASSERT_GT(before, 0);

    IdleConnections flood;
    flood.openUpTo(2000, companion.port);
    const auto afterTwoThousand = systemInfo(companion);
    EXPECT_TRUE(afterTwoThousand.ok()) << afterTwoThousand.error_code() << " " << afterTwoThousand.error_message();

    flood.openUpTo(6000, companion.port);
    const auto afterSixThousand = systemInfo(companion);
    EXPECT_TRUE(afterSixThousand.ok()) << afterSixThousand.error_code() << " " << afterSixThousand.error_message();
    const qint64 growth = residentBytes(pid) - before;
    EXPECT_LT(growth, 64 << 20) << "grew by " << growth / (1 << 20) << " MiB";
    EXPECT_EQ(companion.launcher.process().state(), QProcess::Running);
}

} // namespace
