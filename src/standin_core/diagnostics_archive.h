#pragma once

#include <expected>
#include <map>
#include <string>

namespace standin {

// A ZIP archive (in memory) of the named entries. Entry names must be relative paths without ".." so the archive
// cannot write outside the folder it is unpacked into.
std::expected<std::string, std::string> buildZip(const std::map<std::string, std::string>& entries);

} // namespace standin
