#pragma once

#include <cstddef>
#include <kcore.pb.h>

namespace standin {

// The client reads answers of up to 64 MiB; the rest of the message needs far less than the margin.
inline constexpr std::size_t kMaxParseAnswerBytes = (64u << 20) - (64u << 10);

// Parse: reads the request's content, else its temp path, else its config path; accepts a JSON object or a list of
// share links (turned into a minimal configuration) and answers the configuration as indented JSON. With both
// paths given, the validated configuration replaces the file at the config path.
// An answer past maxAnswerBytes fails with "The subscription is too large" and writes nothing.
kcore::ParseResponse parseConfiguration(const kcore::ParseRequest& request,
                                        std::size_t maxAnswerBytes = kMaxParseAnswerBytes);

} // namespace standin
