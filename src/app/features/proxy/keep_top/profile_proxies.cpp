/*
 * Lists the proxies in a profile's configuration file, leaving out groups and reserved or hidden
 * tags. readProfileProxies runs the file read and profileProxies on a worker, and the count
 * functions and the provider build on it, so list and count follow the same filter. A missing file
 * or text that is not a JSON object gives an empty list, while an unreadable file or a wrongly
 * shaped list throws ProfileProxiesError.
 */
#include "features/proxy/keep_top/profile_proxies.h"
#include "core/utils/json_reading.h"

#include "features/profile/data/profile_path_resolver.h"
#include "features/proxy/model/outbound_rules.h"
#include "korvanecore/core_interface/worker_task.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// Reading a big configuration is seconds at worst; a worker that takes longer is left to end by itself.
constexpr auto proxyReadLimit = 60s;

bool isGroupType(const QString& type) {
    static const std::array<QLatin1String, 5> types{QLatin1String("block"), QLatin1String("selector"),
                                                    QLatin1String("urltest"), QLatin1String("custom"),
                                                    QLatin1String("dns")};
    return std::ranges::find(types, type) != types.end();
}

bool isReservedTag(const QString& tag) {
    static const std::array<QLatin1String, 5> tags{QLatin1String("direct"), QLatin1String("bypass"),
                                                   QLatin1String("block"), QLatin1String("select"),
                                                   QLatin1String("lowest")};
    return std::ranges::find(tags, tag) != tags.end();
}

// A missing or null key gives an empty string; any other value that is not text throws, with the
// key named in the message.
QString entryText(const nlohmann::ordered_json& element, const char* key) {
    const auto it = element.find(key);
    if (it == element.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw ProfileProxiesError(std::string("an outbound's ") + key + " is not text");
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

std::vector<ProxyEntry> profileProxies(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Never throws: malformed text, a NUL and a number past a double (1e999) are refusals like any other.
    const auto read = readJsonDocument(bytes, {.maxDepth = 256, .maxBytes = bytes.size()});
    if (!read)
        return {};
    const nlohmann::ordered_json& json = *read;
    if (!json.is_object())
        return {};
    std::vector<ProxyEntry> entries;
    // Outbounds come before endpoints in the result, each in file order; either key may be missing
    // or null.
    for (const char* key : {"outbounds", "endpoints"}) {
        const auto list = json.find(key);
        if (list == json.end() || list->is_null())
            continue;
        if (!list->is_array())
            throw ProfileProxiesError(std::string("\"") + key + "\" is not a list");
        for (const auto& element : *list) {
            if (!element.is_object())
                continue;
            // Both texts are read before the filter, so a group with a non-text tag also fails the
            // whole read.
            QString tag = entryText(element, "tag");
            QString type = entryText(element, "type");
            if (isGroupType(type) || isReservedTag(tag) || isHiddenTag(tag))
                continue;
            entries.push_back({std::move(tag), std::move(type)});
        }
    }
    return entries;
}

QCoro::Task<std::vector<ProxyEntry>> readProfileProxies(QString path) {
    // A file that does not exist counts as a profile without proxies, unlike one that exists but
    // cannot be opened.
    if (!QFile::exists(path))
        co_return {};
    // The path is captured by copy because a worker past the time limit runs on after this
    // coroutine has stopped waiting.
    auto reading = runOnWorker(
        [path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw ProfileProxiesError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
            return profileProxies(QString::fromUtf8(file.readAll()));
        },
        proxyReadLimit);
    co_return co_await reading;
}

QCoro::Task<int> readProxyCount(QString path) {
    auto reading = readProfileProxies(std::move(path));
    const auto entries = co_await reading;
    co_return int(entries.size());
}

QCoro::Task<int> readProfileProxyCount(platform::Ref ref, QString id) {
    // The path is worked out before the first await; watching the resolver ties the count to it.
    const QString path = ref.watch(profilePathResolverProvider).file(id);
    auto counting = readProxyCount(path);
    co_return co_await counting;
}

const platform::Family<platform::FutureProvider<int>, QString> profileProxyCountProvider{
    "profileProxyCountProvider", platform::Lifetime::autoDispose(),
    [](platform::Ref ref, QString id) -> QCoro::Task<int> {
        // The lambda is no coroutine itself: it moves ref and id into the task it returns, which
        // owns them while the file is read.
        return readProfileProxyCount(std::move(ref), std::move(id));
    }};
