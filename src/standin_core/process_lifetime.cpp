/*
 * Sets up signals and the descriptor limit for a long-running process, then holds the calling
 * thread until there is a reason to end. prepareProcessSignals has to run first: waitForEnd takes
 * the termination signals from a signalfd, which needs them blocked. One poll loop watches signals
 * and standard input, and its wait is capped at a second so that the alarm and the owner are
 * checked as well.
 */
#include "process_lifetime.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace standin {

namespace {

constexpr std::size_t kMaxLine = 1u << 20;

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void prepareProcessSignals() {
    const auto set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

long raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        const rlimit raised{limit.rlim_max, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // -1 stands for both a failed query and no limit; if raising fails, the old soft limit is
    // returned.
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}

EndReason waitForEnd(const Lifetime& lifetime) {
    using namespace std::chrono;
    const auto set = terminationSignals();
    const int signals = ::signalfd(-1, &set, SFD_CLOEXEC);
    auto end = [&](EndReason reason) {
        ::close(signals);
        return reason;
    };
    bool stdinOpen = lifetime.watchStdin;
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        auto wait = milliseconds(1000);
        // An alarm 2500 ms away gives waits of 1000, 1000 and 500 ms; one already past gives 0, as
        // poll would take a negative time as forever.
        if (lifetime.alarmAt)
            wait = std::clamp(duration_cast<milliseconds>(*lifetime.alarmAt - steady_clock::now()), 0ms, wait);
        const int ready = ::poll(fds, stdinOpen ? 2 : 1, static_cast<int>(wait.count()));
        if (lifetime.alarmAt && steady_clock::now() >= *lifetime.alarmAt)
            return end(EndReason::Alarm);
        if (ready > 0 && (fds[0].revents & POLLIN))
            return end(EndReason::Signal);
        // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the read
        // then returns 0.
        if (ready > 0 && stdinOpen && fds[1].revents != 0) {
            char buffer[4096];
            const auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return end(EndReason::StdinClosed);
            if (n > 0)
                pending.append(buffer, static_cast<std::size_t>(n));
            if (pending.size() > kMaxLine && pending.find('\n') == std::string::npos)
                pending.clear(); // no command is this long
            // One read may bring several lines or part of one; an unfinished rest stays in pending
            // for the next read.
            for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
                const std::string line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                if (lifetime.onLine)
                    lifetime.onLine(line);
            }
        }
        // Signal 0 sends nothing and only tests for the process. EPERM means it exists, so only
        // ESRCH ends the wait.
        if (lifetime.ownerPid > 0 && ::kill(lifetime.ownerPid, 0) != 0 && errno == ESRCH)
            return end(EndReason::OwnerGone);
    }
}

void printLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace standin
