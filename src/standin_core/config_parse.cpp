#include "config_parse.h"

#include "config_outbounds.h"
#include "file_io.h"
#include "share_links.h"

#include <cctype>

namespace standin {

namespace {

kcore::ParseResponse failed(const std::string& message) {
    kcore::ParseResponse response;
    response.set_response_code(kcommon::FAILED);
    response.set_message(message);
    return response;
}

} // namespace

kcore::ParseResponse parseConfiguration(const kcore::ParseRequest& request) {
    std::string text = request.content();
    if (text.empty()) {
        const auto& source = request.temp_path().empty() ? request.config_path() : request.temp_path();
        if (source.empty())
            return failed("no configuration given");
        auto content = readFile(source);
        if (!content)
            return failed(content.error());
        text = std::move(*content);
    }
    const auto first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF"); // white space and a byte-order mark
    if (first == std::string::npos)
        return failed("the configuration is empty");
    auto config = text[first] == '{' ? parseConfigJson(text) : configFromShareLinks(text);
    if (!config)
        return failed(config.error());
    if (auto proxies = proxyOutbounds(*config); !proxies)
        return failed(proxies.error());
    kcore::ParseResponse response;
    response.set_response_code(kcommon::OK);
    response.set_content(config->dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    if (!request.temp_path().empty() && !request.config_path().empty())
        // Profiles hold passwords and keys: owner-only.
        if (auto written = writeFileAtomic(request.config_path(), response.content(), 0600); !written)
            return failed(written.error());
    return response;
}

} // namespace standin
