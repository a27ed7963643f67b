/*
 * Binds a socket for a moment to find a port and parses memory sizes out of /proc, anew on each
 * call.
 */
#include "bench_support.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

namespace bench {

quint16 freeLoopbackPort() {
    QTcpServer probe;
    // Port 0 lets the system choose; the probe's destructor releases the port for the caller's
    // server.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

namespace {

// A "<key>: <n> kB" line of a process's status file.
long statusKib(const QByteArray& key, const QString& process = QStringLiteral("self")) {
    QFile status(QStringLiteral("/proc/") + process + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The colon ends the key, so a longer name does not match; "VmRSS:  5120 kB" gives 5120.
        if (line.startsWith(QByteArray(key + ':')))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

long peakRssKib() {
    return statusKib("VmHWM");
}

long rssKib() {
    return statusKib("VmRSS");
}

long rssKibOf(qint64 pid) {
    return statusKib("VmRSS", QString::number(pid));
}

} // namespace bench
