#include "crash_output.h"

#include "file_io.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace standin {

std::string setupModeName(int mode) {
    static constexpr std::array<const char*, 5> kNames{"OLD", "GRPC_NORMAL", "GRPC_BACKGROUND", "GRPC_NORMAL_INSECURE",
                                                       "GRPC_BACKGROUND_INSECURE"};
    return mode >= 0 && mode < static_cast<int>(kNames.size()) ? kNames[static_cast<std::size_t>(mode)]
                                                               : std::to_string(mode);
}

std::filesystem::path crashFilePath(const std::filesystem::path& workingDir, int mode) {
    return workingDir / "data" / ("stderr" + setupModeName(mode) + ".log");
}

void panicAndExit(const std::filesystem::path& crashFile, std::string_view reason) {
    const std::string text = "panic: " + std::string(reason) + "\n\ngoroutine 1 [running]:\nmain.main()\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    (void)writeFileAtomic(crashFile, text, 0644); // best effort: the process is going down either way
    std::_Exit(2);
}

std::vector<CrashFile> listCrashFiles(const std::filesystem::path& dataDir) {
    std::vector<CrashFile> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir, error)) {
        const auto name = entry.path().filename().string();
        if (!entry.is_regular_file(error) || !name.starts_with("stderr") || !name.ends_with(".log"))
            continue;
        const auto content = readFile(entry.path());
        if (!content || content->empty())
            continue;
        const auto modified = std::chrono::file_clock::to_sys(entry.last_write_time(error));
        const bool crash =
            content->find("panic: ") != std::string::npos || content->find("fatal error: ") != std::string::npos;
        files.push_back({name, modified, crash});
    }
    std::ranges::sort(files, {}, &CrashFile::name);
    return files;
}

} // namespace standin
