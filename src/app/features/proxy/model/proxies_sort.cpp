/*
 * Keeps the proxies page's sort mode and ping style as notifier state backed by stored
 * preferences. For both, build creates the preference entry and returns the value read from it as
 * the first state; update publishes a new value and then writes it through that entry, so build
 * has to run before update.
 */
#include "features/proxy/model/proxies_sort.h"

#include "core/logger/logger.h"
#include "core/preferences/preference_converters.h"
#include "core/preferences/shared_preferences_provider.h"
#include "gen/translations.h"

#include <QPointer>

QString present(ProxiesSort sort, const Translations& translations) {
    const auto& options = translations.pages().proxies().sortOptions();
    switch (sort) {
    case ProxiesSort::unsorted:
        return options.unsorted();
    case ProxiesSort::name:
        return options.name();
    case ProxiesSort::delay:
        return options.delay();
    case ProxiesSort::usage:
        return options.usage();
    case ProxiesSort::upload:
        return options.upload();
    case ProxiesSort::download:
        return options.download();
    }
    // Reached only by a value outside the enumerators. The switch has no default label, which lets
    // the compiler warn when a new mode lacks a case.
    return options.unsorted();
}

ProxiesSort ProxiesSortNotifier::build(platform::Ref& ref) {
    // The key and the enumerator names are what gets stored, so changing either loses the link to
    // a choice saved earlier.
    entry_ = std::make_shared<PreferencesEntry<ProxiesSort, QString>>(
        loadedPreferences(ref), QStringLiteral("proxies_sort_mode"), ProxiesSort::delay,
        enumConverters<ProxiesSort>(QStringLiteral("ProxiesSort")));
    const auto sort = entry_->read();
    appLogger(QStringLiteral("ProxiesSortNotifier"))
        .info(QStringLiteral("sort proxies by: [") + enumName(sort) + QLatin1Char(']'));
    return sort;
}

QCoro::Task<void> ProxiesSortNotifier::update(ProxiesSort sort) {
    setState(sort);
    // The local copy shares ownership, so the entry outlives the suspended write even if build
    // replaces entry_ meanwhile.
    auto entry = entry_;
    co_await entry->write(sort);
}

ProxyPingStyle ProxyPingStyleNotifier::build(platform::Ref& ref) {
    entry_ = std::make_shared<PreferencesEntry<ProxyPingStyle, QString>>(
        loadedPreferences(ref), QStringLiteral("proxies_ping_style"), ProxyPingStyle::number,
        enumConverters<ProxyPingStyle>(QStringLiteral("ProxyPingStyle")));
    return entry_->read();
}

QCoro::Task<void> ProxyPingStyleNotifier::update(ProxyPingStyle style) {
    setState(style);
    // Held for the length of the write, as in the sort notifier.
    auto entry = entry_;
    co_await entry->write(style);
}

// Not a coroutine itself: it reads the state when called and hands back update's task, so awaiting
// it waits for the write.
QCoro::Task<void> ProxyPingStyleNotifier::toggle() {
    return update(state() == ProxyPingStyle::number ? ProxyPingStyle::signal : ProxyPingStyle::number);
}

const platform::NotifierProvider<ProxiesSortNotifier> proxiesSortNotifierProvider{"proxiesSortNotifierProvider",
                                                                                  platform::Lifetime::keepAlive()};

const platform::NotifierProvider<ProxyPingStyleNotifier> proxyPingStyleNotifierProvider{
    "proxyPingStyleNotifierProvider", platform::Lifetime::keepAlive()};
