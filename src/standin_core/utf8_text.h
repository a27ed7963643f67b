#pragma once

#include <string>
#include <string_view>

namespace standin {

// `bytes` as valid UTF-8: every invalid sequence becomes U+FFFD. Protocol Buffers string fields must hold valid
// UTF-8 or the peer cannot decode the whole message, so outside bytes (server headers, file names) pass here first.
std::string validUtf8(std::string_view bytes);

} // namespace standin
