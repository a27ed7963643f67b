#pragma once

#include <kcore.pb.h>

namespace standin {

// Parse: reads the request's content, else its temp path, else its config path; accepts a JSON object or a list of
// share links (turned into a minimal configuration) and answers the configuration as indented JSON. With both
// paths given, the validated configuration replaces the file at the config path.
kcore::ParseResponse parseConfiguration(const kcore::ParseRequest& request);

} // namespace standin
