/*
 * Turns a command-line start into one call of the core library's C entry point. coreCommandOf only
 * picks the words; runCoreCommand loads the library, rebuilds a C argument vector from them and
 * turns the returned text into an exit status. The library path comes from the caller, and
 * installedCoreLibrary derives it from the install's folder layout.
 */
#include "core_command.h"

#include "platform/app_bundle.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace host {

namespace {

using ParseCli = char* (*)(int argc, char** argv);

int missing(std::FILE* errors) {
    std::fputs("korvane-core is missing from the app bundle\n", errors);
    return 1;
}

} // namespace

std::optional<std::vector<std::string>> coreCommandOf(int argc, const char* const* argv) {
    if (argc < 2)
        return std::nullopt;
    const std::string mode = argv[1];
    std::string word;
    if (mode == "--tunnel" || mode == "tunnel")
        word = "tunnel";
    else if (mode == "admin_bgservice")
        word = "admin_bgservice";
    else
        return std::nullopt;
    // The mode goes in under its normal name, so "--tunnel run" gives {"tunnel", "run"}.
    std::vector<std::string> words{word};
    for (int i = 2; i < argc; ++i)
        words.emplace_back(argv[i]);
    return words;
}

int runCoreCommand(const std::vector<std::string>& words, const char* programPath, const std::string& libraryPath,
                   std::FILE* errors) {
    if (libraryPath.empty())
        return missing(errors);
    // Stays loaded: the process ends right after the command.
    void* library = ::dlopen(libraryPath.c_str(), RTLD_NOW);
    if (!library)
        return missing(errors);
    const auto parseCli = reinterpret_cast<ParseCli>(::dlsym(library, "parseCli"));
    if (!parseCli)
        return missing(errors);

    std::vector<char*> argv;
    // Two extra slots hold the program name and the closing null: {"tunnel", "run"} needs four
    // slots and is passed with a count of 3.
    argv.reserve(words.size() + 2);
    argv.push_back(::strdup(programPath ? programPath : ""));
    for (const std::string& word : words)
        argv.push_back(::strdup(word.c_str()));
    argv.push_back(nullptr);
    char* answer = parseCli(static_cast<int>(words.size() + 1), argv.data());
    // This also passes the closing null to free, which ignores it.
    for (char* copied : argv)
        std::free(copied);

    if (!answer)
        return 0;
    const bool failed = answer[0] != '\0';
    if (failed) {
        std::fputs(answer, errors);
        std::fputc('\n', errors);
    }
    // The text is released with free, so parseCli must hand out malloc memory. The verdict was
    // taken beforehand because the text is gone afterwards.
    std::free(answer);
    return failed ? 1 : 0;
}

std::string installedCoreLibrary() {
    const QString dir = AppBundle::current().privateLibraryDir();
    return dir.isEmpty() ? std::string() : QString(dir + QLatin1Char('/') + QLatin1String(kCoreLibraryFileName)).toStdString();
}

} // namespace host
