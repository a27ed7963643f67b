#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace standin {

struct SpawnSpec {
    std::string program;
    std::vector<std::string> arguments;   // argv, the program name first
    std::vector<std::string> environment; // "NAME=value"
    bool connectStdin = false;            // else inherited
    bool connectStdout = false;           // else inherited
    int resultWriteEnd = -1;              // becomes descriptor 3 in the child when set
};

// A child started with an argv list (never a shell). Connected streams are socket pairs, so writing to a child
// that has gone fails with EPIPE instead of raising SIGPIPE in the caller's process.
class ChildProcess {
public:
    static std::expected<ChildProcess, std::string> spawn(const SpawnSpec& spec);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // The next line of the child's standard output; nothing at its end or when the deadline passes first.
    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline);
    bool writeAll(std::string_view bytes);

    // The wait status once the child has ended; waits at most until the deadline.
    std::optional<int> waitUntil(std::chrono::steady_clock::time_point deadline);
    void signal(int signal) const;

private:
    ChildProcess() = default;

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

// The process's environment with the given variables replaced or added.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides);

// A text as the "a wait status" phrase of a message: "exited with status 2", "was killed by signal 9".
std::string describeWaitStatus(int status);

} // namespace standin
