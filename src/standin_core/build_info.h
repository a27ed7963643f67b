#pragma once

namespace standin {

// What "tunnel build-id" prints and the background service records; set by the build.
inline constexpr const char* kBuildId = KORVANE_STANDIN_BUILD_ID;

} // namespace standin
