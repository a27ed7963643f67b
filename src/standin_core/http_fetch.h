#pragma once

#include <chrono>
#include <kcore.pb.h>
#include <string>

namespace standin {

// A GET of an http:// or https:// URL that never runs past `timeout` in all (redirects included). Header names
// come back in lower case; failures come back as FetchUrlError codes with a detail text, never as exceptions.
kcore::FetchUrlResponse fetchUrl(const std::string& url, const std::string& userAgent,
                                 std::chrono::milliseconds timeout);

} // namespace standin
