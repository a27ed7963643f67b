/*
 * Carries out the introduction's steps as coroutines that read and write state through the
 * provider container. autoSelectRegion guesses region and language from the computer's settings
 * and falls back on askGeolocation after a failure; both finish in apply. The shared flag
 * regionChosenByHand ties the paths together: chooseRegion sets it, and the automatic paths and
 * followLanguage test it before they store anything. The container is held by reference, so it
 * must outlive each running task.
 */
#include "features/intro/intro_actions.h"

#include "core/analytics/analytics_controller.h"
#include "core/http_client/app_http_client.h"
#include "core/localization/locale_preferences.h"
#include "core/logger/logger.h"
#include "core/model/http_request_error.h"
#include "core/preferences/preferences.h"
#include "features/intro/region_detector.h"
#include "features/settings/data/config_options.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

Logger introLogger() {
    return appLogger(u"IntroPage"_s);
}

QString describe(const RegionLocale& choice) {
    return u"Region."_s + enumName(choice.region) + u" Locale: "_s + choice.locale.toString();
}

// If storing the region throws, the language is left as it was and the exception reaches the
// caller.
QCoro::Task<void> apply(platform::ProviderContainer& container, RegionLocale choice) {
    auto storing = intro::setRegion(container, choice.region);
    co_await storing;
    auto changing = container.notifier(localePreferencesProvider).changeLocale(choice.locale);
    co_await changing;
}

// The shared pointer is taken by value: the coroutine's own copy keeps the flags alive while it is
// suspended.
QCoro::Task<void> askGeolocation(platform::ProviderContainer& container, std::shared_ptr<IntroRunFlags> flags) {
    const Logger log = introLogger();
    try {
        AppHttpClient client(2s, QString::fromLatin1(intro::geolocationUserAgent));
        HttpResponse response;
        try {
            auto getting = client.get(container.read(geolocationUrlProvider), {.responseType = HttpResponseType::json});
            response = co_await getting;
        } catch (const HttpRequestError& error) {
            // An error that carries a status, such as 404, is handled as a plain response below.
            // Without one the exception goes on to the outer handler, which logs it.
            if (!error.response || !error.response->statusCode)
                throw;
            response = *error.response;
        }
        const int status = response.statusCode.value_or(0);
        if (status != 200) {
            log.warning(u"Request failed with status: "_s + QString::number(status));
            co_return;
        }
        QString code;
        // Each test guards the next: the const operator[] needs an existing key, so contains comes
        // first, and is_string comes before get. For other bodies code stays empty and
        // regionLocaleOf is still asked.
        if (const auto* json = std::get_if<nlohmann::ordered_json>(&response.body);
            json && json->is_object() && json->contains("country_code") && (*json)["country_code"].is_string())
            code = QString::fromStdString((*json)["country_code"].get<std::string>());
        const RegionLocale choice = regionLocaleOf(code);
        log.debug(u"Region: "_s + describe(choice));
        // Tested after the request, because the user may have picked a region while it ran.
        if (flags->regionChosenByHand)
            co_return;
        auto applying = apply(container, choice);
        co_await applying;
    } catch (...) {
        log.warning(u"Could not get the local country code from ip"_s, platform::Error::current());
    }
}

} // namespace

namespace intro {

QCoro::Task<void> setRegion(platform::ProviderContainer& container, Region region) {
    auto storing = container.notifier(ConfigOptions::region).update(region);
    co_await storing;
    auto resetting = container.notifier(ConfigOptions::directDnsAddress).reset();
    co_await resetting;
}

QCoro::Task<void> chooseRegion(platform::ProviderContainer& container, Region region) {
    // Set before the first suspension, so a detection already under way sees it at its next test.
    // It stays set even when storing fails.
    container.read(introRunFlagsProvider)->regionChosenByHand = true;
    auto storing = setRegion(container, region);
    co_await storing;
}

QCoro::Task<void> followLanguage(platform::ProviderContainer& container, AppLocale locale) {
    if (container.read(introRunFlagsProvider)->regionChosenByHand)
        co_return;
    if (const auto region = regionForLocale(locale, container.read(ConfigOptions::region))) {
        auto storing = setRegion(container, *region);
        co_await storing;
    }
}

QCoro::Task<void> autoSelectRegion(platform::ProviderContainer& container) {
    const Logger log = introLogger();
    const auto flags = container.read(introRunFlagsProvider);
    // C++ forbids co_await inside a catch handler, so the handler notes the failure and the lookup
    // runs after it. The try also covers apply: a failure to store leads to the lookup as well.
    bool failed = false;
    try {
        const RegionLocale choice = regionLocaleOf(container.read(countryDetectorProvider)());
        log.debug(u"Timezone Region: "_s + describe(choice));
        if (!flags->regionChosenByHand) {
            auto applying = apply(container, choice);
            co_await applying;
        }
    } catch (...) {
        log.warning(u"Could not get the local country code based on timezone"_s, platform::Error::current());
        failed = true;
    }
    if (failed) {
        auto asking = askGeolocation(container, flags);
        co_await asking;
    }
    log.debug(u"Auto Region selection finished!"_s);
}

QCoro::Task<void> start(platform::ProviderContainer& container, std::shared_ptr<bool> starting) {
    // No suspension lies between this test and the setting, so two quick calls cannot both pass.
    if (*starting)
        co_return;
    *starting = true;
    const Logger log = introLogger();
    const auto reports = container.read(analyticsControllerProvider);
    // A null pointer (no value at hand) counts like false: reports are left on just for a loaded
    // true.
    const bool* enabled = reports.valueOrNull();
    if (!enabled || !*enabled) {
        log.info(u"disabling analytics per user request"_s);
        // A failure here is logged and does not keep the introduction from being completed; one
        // from the final update reaches the caller.
        try {
            auto disabling = container.notifier(analyticsControllerProvider).disableAnalytics();
            co_await disabling;
        } catch (...) {
            log.severe(u"could not disable analytics"_s, platform::Error::current());
        }
    }
    auto storing = container.notifier(Preferences::introCompleted).update(true);
    co_await storing;
}

} // namespace intro

// The provider's value is the pointer: its readers share one object, and setting a flag in it does
// not replace that value.
const platform::Provider<std::shared_ptr<IntroRunFlags>> introRunFlagsProvider{
    "introRunFlagsProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) { return std::make_shared<IntroRunFlags>(); }};

// Provides the function, not its result, so an exception from the detector arises inside the try
// of autoSelectRegion.
const platform::Provider<std::function<QString()>> countryDetectorProvider{
    "countryDetectorProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) -> std::function<QString()> { return detectCountryHere; }};

const platform::Provider<QString> geolocationUrlProvider{
    "geolocationUrlProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref&) { return QStringLiteral("https://geo.quillmarsh.app/geoip/"); }};
