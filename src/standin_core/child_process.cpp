/*
 * Starts a program with posix_spawn and lets the parent read its output by lines, write to it,
 * signal it and wait for it. spawn() hands the parent's ends of the socket pairs to the object;
 * readLine() keeps surplus bytes for its next call, and waitUntil() stores the status that
 * signal() consults. Destroying the object closes the streams but neither kills nor reaps the
 * child, so a caller that needs the child gone must wait for it first.
 */
#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;

// Setting the descriptor to -1 makes a second close harmless, and a stream that was never
// connected is skipped the same way.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A passed deadline gives 0, never a negative number, which poll would take as "wait forever".
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

std::expected<ChildProcess, std::string> ChildProcess::spawn(const SpawnSpec& spec) {
    int stdinPair[2] = {-1, -1};
    int stdoutPair[2] = {-1, -1};
    // The error number comes in as an argument, taken before the closes here can change errno.
    // Ends not opened yet are still -1.
    auto fail = [&](std::string_view what, int error) {
        for (int* fd : {&stdinPair[0], &stdinPair[1], &stdoutPair[0], &stdoutPair[1]})
            closeFd(*fd);
        return std::unexpected(std::string(what) + ": " + std::strerror(error));
    };
    // Close-on-exec keeps the original descriptors out of the child. If it inherited the parent's
    // end of its own input, it would never see that input close.
    if (spec.connectStdin && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stdinPair) != 0)
        return fail("cannot make a pipe", errno);
    if (spec.connectStdout && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stdoutPair) != 0)
        return fail("cannot make a pipe", errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy that dup2 makes does not carry close-on-exec, so it survives into the program.
    if (spec.connectStdin)
        posix_spawn_file_actions_adddup2(&actions, stdinPair[1], STDIN_FILENO);
    if (spec.connectStdout)
        posix_spawn_file_actions_adddup2(&actions, stdoutPair[1], STDOUT_FILENO);
    if (spec.resultWriteEnd >= 0)
        posix_spawn_file_actions_adddup2(&actions, spec.resultWriteEnd, 3);
    // The child starts with default signal handling, whatever the caller blocked or ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags posix_spawn ignores the mask and the default set stored above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    // The pointers borrow the strings of spec, which must stay unchanged until posix_spawn
    // returns.
    for (const auto& argument : spec.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : spec.environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    ChildProcess child;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int error = ::posix_spawn(&child.pid_, spec.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return fail("cannot start " + spec.program, error);
    // The parent must drop the child's ends: while it held one open, readLine() would never see
    // the end of the output.
    closeFd(stdinPair[1]);
    closeFd(stdoutPair[1]);
    child.stdin_ = stdinPair[0];
    child.stdout_ = stdoutPair[0];
    return child;
}

// The source is left with -1 everywhere, so its destructor closes nothing and its signal() does
// nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1))
    , stdin_(std::exchange(other.stdin_, -1))
    , stdout_(std::exchange(other.stdout_, -1))
    , pending_(std::move(other.pending_))
    , status_(other.status_) {}

ChildProcess::~ChildProcess() {
    closeFd(stdin_); // a companion takes this as the request to end
    closeFd(stdout_);
}

std::optional<std::string> ChildProcess::readLine(Clock::time_point deadline) {
    for (;;) {
        // One read may bring several lines, so stored bytes are served first: "a\nb\nc" yields
        // "a", then "b", while "c" waits for its newline.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            auto line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        if (stdout_ < 0)
            return std::nullopt;
        // Even with the deadline passed, poll runs once with a timeout of 0, so output that is
        // already there is still read.
        pollfd entry{stdout_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready == 0)
            return std::nullopt;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        char buffer[4096];
        const auto n = ::read(stdout_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // At the end of the output, a last piece without a newline stays in pending_ and is not
        // returned.
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ChildProcess::writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. On a false result, some of them
        // may already have reached the child.
        const auto n = ::send(stdin_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<int> ChildProcess::waitUntil(Clock::time_point deadline) {
    using namespace std::chrono_literals;
    while (!status_) {
        int status = 0;
        // waitpid has no timeout, so it is polled every 10 ms. The status is kept because a child
        // can be reaped only once; later calls return it at once. A deadline of now makes this a
        // plain check.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            status_ = status;
        else if (done < 0 && errno != EINTR)
            break;
        else if (Clock::now() >= deadline)
            break;
        else
            std::this_thread::sleep_for(10ms);
    }
    return status_;
}

void ChildProcess::signal(int signal) const {
    // Once the child is reaped, its number may belong to another process. A pid of 0 or -1 would
    // make kill address a whole group of processes.
    if (pid_ > 0 && !status_)
        ::kill(pid_, signal);
}

std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        // The '=' is part of the comparison, so replacing PATH leaves a variable such as
        // PATH_EXTRA alone.
        const bool replaced =
            std::ranges::any_of(overrides, [&](const auto& pair) { return variable.starts_with(pair.first + '='); });
        if (!replaced)
            variables.emplace_back(variable);
    }
    for (const auto& [name, value] : overrides)
        variables.push_back(name + '=' + value);
    return variables;
}

// Takes the raw value from waitpid, not an exit code.
std::string describeWaitStatus(int status) {
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

} // namespace standin
