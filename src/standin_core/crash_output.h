#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The SetupMode name of a mode number, or the number itself when it has no name.
std::string setupModeName(int mode);

// "<working>/data/stderr<MODE>.log": where the core leaves its crash output for the client to read.
std::filesystem::path crashFilePath(const std::filesystem::path& workingDir, int mode);

// Ends the process as a runtime panic does: the panic text on standard error, in the crash file and in a new crash
// folder of the working directory (the crash file's grandparent), status 2.
[[noreturn]] void panicAndExit(const std::filesystem::path& crashFile, std::string_view reason);

struct CrashFile {
    std::string name;
    std::chrono::system_clock::time_point modifiedAt;
    bool isCrash = false; // holds a panic or fatal error, not just noise
};

// The non-empty crash files in `dataDir`, by name.
std::vector<CrashFile> listCrashFiles(const std::filesystem::path& dataDir);

// "<working>/crash_reports/<UTC YYYY-MM-DDTHH-MM-SS>": the folder a crash leaves its "go.log" in.
std::filesystem::path crashReportFolder(const std::filesystem::path& workingDir,
                                        std::chrono::system_clock::time_point at);

// The folders of "crash_reports" in `workingDir` that hold a non-empty "go.log" (no links followed), by name,
// at most the newest 100; `modifiedAt` is the time the folder name gives, else the file's time.
std::vector<CrashFile> listCrashFolders(const std::filesystem::path& workingDir);

} // namespace standin
