#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <stdexcept>
#include <vector>

// One proxy of a profile's configuration file.
struct ProxyEntry {
    QString tag;
    QString type;

    bool operator==(const ProxyEntry&) const = default;
};

// A configuration whose proxies cannot be listed: a non-list under "outbounds" or "endpoints", or a tag or type
// that is not text.
class ProfileProxiesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The proxies of a configuration text in file order: "outbounds", then "endpoints", without groups, reserved tags and
// hidden tags. Text that is not JSON (a number past a double or a NUL included) or not an object has none; a malformed list throws ProfileProxiesError.
std::vector<ProxyEntry> profileProxies(const QString& text);

// The proxies of a configuration file, parsed on a short-lived worker thread. An absent file has none.
QCoro::Task<std::vector<ProxyEntry>> readProfileProxies(QString path);
QCoro::Task<int> readProxyCount(QString path);

// The body of a profileProxyCountProvider member: the count of the file the path resolver names for the id.
QCoro::Task<int> readProfileProxyCount(platform::Ref ref, QString id);

// The number of proxies of a profile's configuration file, read once per member; dropped with its last listener.
extern const platform::Family<platform::FutureProvider<int>, QString> profileProxyCountProvider;
