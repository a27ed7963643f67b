#include "config_parse.h"

#include "config_outbounds.h"
#include "base64.h"
#include "file_io.h"
#include "json_text.h"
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

// A subscription body is often the whole list of links in Base64 (standard or URL-safe, padded or not, wrapped
// at any width, with CRLF): such a body is read as the text it encodes. Links themselves hold ':' and '/', which
// Base64 never does, so plain lines are never taken for it.
std::string shareLinkText(const std::string& text) {
    auto decoded = base64Decode(text);
    if (!decoded || decoded->find("://") == std::string::npos)
        return text;
    return std::move(*decoded);
}

} // namespace

kcore::ParseResponse parseConfiguration(const kcore::ParseRequest& request, std::size_t maxAnswerBytes) {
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
    auto config = text[first] == '{' ? parseConfigJson(text) : configFromShareLinks(shareLinkText(text));
    if (!config)
        return failed(config.error());
    if (auto proxies = proxyOutbounds(*config); !proxies)
        return failed(proxies.error());
    kcore::ParseResponse response;
    response.set_response_code(kcommon::OK);
    // Past the answer limit the client would only see a transport error, and a file it cannot read back is no use.
    auto printed = printJson(*config, maxAnswerBytes);
    if (!printed)
        return failed("The subscription is too large");
    response.set_content(std::move(*printed));
    if (!request.temp_path().empty() && !request.config_path().empty())
        // Profiles hold passwords and keys: owner-only.
        if (auto written = writeFileAtomic(request.config_path(), response.content(), 0600); !written)
            return failed(written.error());
    return response;
}

} // namespace standin
