#pragma once

#include <QtGlobal>

namespace bench {

// A loopback port that was free a moment ago, for a server the benchmark starts.
quint16 freeLoopbackPort();

// The process's peak resident set size so far, in KiB; -1 when it cannot be read.
long peakRssKib();
// The process's resident set size now, in KiB; -1 when it cannot be read.
long rssKib();
// Another process's resident set size now, in KiB; -1 when it cannot be read.
long rssKibOf(qint64 pid);

} // namespace bench
