#pragma once

#include "core/preferences/preference_enums.h"
#include "core/preferences/preferences_entry.h"
#include "state/providers.h"

#include <QString>
#include <memory>

class Translations;

// The order of the proxies page; stored by name.
enum class ProxiesSort { unsorted, name, delay, usage, upload, download };
// How a delay is drawn: a number or a signal-strength mark; stored by name.
enum class ProxyPingStyle { number, signal };

template <> struct EnumNames<ProxiesSort> {
    static constexpr std::array names{"unsorted", "name", "delay", "usage", "upload", "download"};
};
template <> struct EnumNames<ProxyPingStyle> { static constexpr std::array names{"number", "signal"}; };

// The menu label of a sort mode ("By delay").
QString present(ProxiesSort sort, const Translations& translations);

// The sort mode of the proxies page ("proxies_sort_mode", default delay). update shows the new mode at once and
// then stores it.
class ProxiesSortNotifier : public platform::Notifier<ProxiesSort> {
public:
    ProxiesSort build(platform::Ref& ref) override;
    QCoro::Task<void> update(ProxiesSort sort);

private:
    std::shared_ptr<PreferencesEntry<ProxiesSort, QString>> entry_;
};

// How the proxies page draws delays ("proxies_ping_style", default number).
class ProxyPingStyleNotifier : public platform::Notifier<ProxyPingStyle> {
public:
    ProxyPingStyle build(platform::Ref& ref) override;
    QCoro::Task<void> update(ProxyPingStyle style);
    // number becomes signal, anything else number.
    QCoro::Task<void> toggle();

private:
    std::shared_ptr<PreferencesEntry<ProxyPingStyle, QString>> entry_;
};

extern const platform::NotifierProvider<ProxiesSortNotifier> proxiesSortNotifierProvider;
extern const platform::NotifierProvider<ProxyPingStyleNotifier> proxyPingStyleNotifierProvider;
