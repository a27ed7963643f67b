#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The command the first argument selects: "--tunnel" or "tunnel" give "tunnel" followed by the remaining
// arguments, "admin_bgservice" gives "admin_bgservice" followed by them (exact, case-sensitive words). Any other
// first argument, or none, selects the windowed program: nothing.
std::optional<std::vector<std::string>> coreCommandOf(int argc, const char* const* argv);

// Loads the core library (libraryPath; empty when the install has none) and hands it the command through its
// entry point parseCli, on this thread. Its answer decides the exit status: none or empty text 0, any other text
// is written to errors with a line feed and gives 1. A missing library or entry point prints
// "korvane-core is missing from the app bundle" and gives 1.
int runCoreCommand(const std::vector<std::string>& words, const char* programPath, const std::string& libraryPath,
                   std::FILE* errors = stderr);

// The core library of the running program's install, or empty.
std::string installedCoreLibrary();

} // namespace host
