#pragma once

#include <span>
#include <string>

namespace standin {

// The core's command-line mode: words[0] is the program, then "tunnel" (or "--tunnel") with "connect <file>",
// "disconnect" or "build-id", or "admin_bgservice" with its options. The empty text means success; any other text
// is the reason of the failure. "build-id" prints the build identifier on standard output.
std::string runCommandLine(std::span<const std::string> words);

} // namespace standin
