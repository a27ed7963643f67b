/*
 * Writes crash traces when the process gives up and finds them again later for the report list.
 * panicAndExit leaves the same text in a stderr file under "data" and in a time-stamped folder
 * under "crash_reports"; listCrashFiles and listCrashFolders read those two places. The sides are
 * tied by conventions rather than shared state: file name prefix and suffix, folder time format
 * and the "panic: " marker have to change together.
 */
#include "crash_output.h"

#include "file_io.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace standin {

// Gives a readable name for modes 0 to 4 and the plain number for others: 1 becomes GRPC_NORMAL, 7
// becomes "7", -1 becomes "-1".
std::string setupModeName(int mode) {
    static constexpr std::array<const char*, 5> kNames{"OLD", "GRPC_NORMAL", "GRPC_BACKGROUND", "GRPC_NORMAL_INSECURE",
                                                       "GRPC_BACKGROUND_INSECURE"};
    return mode >= 0 && mode < static_cast<int>(kNames.size()) ? kNames[static_cast<std::size_t>(mode)]
                                                               : std::to_string(mode);
}

std::filesystem::path crashFilePath(const std::filesystem::path& workingDir, int mode) {
    // The "stderr" prefix and ".log" suffix are what listCrashFiles filters on.
    return workingDir / "data" / ("stderr" + setupModeName(mode) + ".log");
}

void panicAndExit(const std::filesystem::path& crashFile, std::string_view reason) {
    const std::string text = "panic: " + std::string(reason) + "\n\ngoroutine 1 [running]:\nmain.main()\n";
    // stderr comes first, so the reason is printed even if the disk writes fail. The explicit
    // flush is needed because _Exit may not flush streams.
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    (void)writeFileAtomic(crashFile, text, 0644); // best effort: the process is going down either way
    const auto folder = crashReportFolder(crashFile.parent_path().parent_path(), std::chrono::system_clock::now());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    (void)writeFileAtomic(folder / "go.log", text, 0600);
    // Ends the process with code 2 without running destructors or atexit handlers.
    std::_Exit(2);
}

std::vector<CrashFile> listCrashFiles(const std::filesystem::path& dataDir) {
    std::vector<CrashFile> files;
    std::error_code error;
    // With the error code overload, a folder that doesn't exist yields an empty range and so an
    // empty list.
    for (const auto& entry : std::filesystem::directory_iterator(dataDir, error)) {
        const auto name = entry.path().filename().string();
        if (!entry.is_regular_file(error) || !name.starts_with("stderr") || !name.ends_with(".log"))
            continue;
        const auto content = readFile(entry.path());
        // Empty files are left out. A file with text but no crash marker is still listed, with its
        // crash flag false.
        if (!content || content->empty())
            continue;
        const auto modified = std::chrono::file_clock::to_sys(entry.last_write_time(error));
        const bool crash =
            content->find("panic: ") != std::string::npos || content->find("fatal error: ") != std::string::npos;
        files.push_back({name, modified, crash});
    }
    // Directory order is unspecified; sorting gives callers a stable list.
    std::ranges::sort(files, {}, &CrashFile::name);
    return files;
}

std::filesystem::path crashReportFolder(const std::filesystem::path& workingDir,
                                        std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char name[32];
    // Fixed-width UTC fields from year to second make name order equal time order, which the
    // trimming in listCrashFolders depends on.
    std::strftime(name, sizeof name, "%Y-%m-%dT%H-%M-%S", &utc);
    return workingDir / "crash_reports" / name;
}

std::vector<CrashFile> listCrashFolders(const std::filesystem::path& workingDir) {
    constexpr std::size_t kMaxFolders = 100;
    std::vector<CrashFile> folders;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(workingDir / "crash_reports", error)) {
        // The link test is separate because is_directory follows links and would accept a link to
        // a folder.
        if (entry.is_symlink(error) || !entry.is_directory(error))
            continue;
        const auto goLog = entry.path() / "go.log";
        if (std::filesystem::is_symlink(goLog, error))
            continue;
        const auto content = readFile(goLog, 1u << 20);
        if (!content || content->empty())
            continue;
        const auto name = entry.path().filename().string();
        auto at = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(goLog, error));
        std::tm parsed{};
        // The time in the name wins over the modification time, which remains the fallback.
        // strptime ignores text after the 19 characters, so a suffix is allowed; timegm reads the
        // fields as UTC, matching how crashReportFolder wrote them.
        if (name.size() >= 19 && strptime(name.c_str(), "%Y-%m-%dT%H-%M-%S", &parsed))
            at = std::chrono::system_clock::from_time_t(timegm(&parsed));
        const bool crash =
            content->find("panic: ") != std::string::npos || content->find("fatal error: ") != std::string::npos;
        folders.push_back({name, std::chrono::time_point_cast<std::chrono::system_clock::duration>(at), crash});
    }
    std::ranges::sort(folders, {}, &CrashFile::name);
    // Names ascend, so the oldest stand at the front: of 130 time-stamped folders the first 30 are
    // dropped. This trims the returned list and deletes nothing on disk.
    if (folders.size() > kMaxFolders)
        folders.erase(folders.begin(), folders.end() - kMaxFolders);
    return folders;
}

} // namespace standin
