#pragma once

#include "core/preferences/preference_enums.h"
#include "features/intro/region_detector.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// What the introduction remembers for the run, whichever page is built: whether the automatic region selection
// was started, and whether the user picked a region by hand (which then wins for the rest of the run).
struct IntroRunFlags {
    bool detectionStarted = false;
    bool regionChosenByHand = false;
};
extern const platform::Provider<std::shared_ptr<IntroRunFlags>> introRunFlagsProvider;

// The country guess from the computer's clock and locale (a seam: tests give their own, or one that throws).
extern const platform::Provider<std::function<QString()>> countryDetectorProvider;

// The IP-geolocation endpoint asked when the guess fails (tests point it at a loopback server).
extern const platform::Provider<QString> geolocationUrlProvider;

namespace intro {

inline constexpr auto geolocationUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:123.0) Gecko/20100101 Firefox/123.0";

// Stores the region, then resets the direct DNS server so its region-dependent default applies.
QCoro::Task<void> setRegion(platform::ProviderContainer& container, Region region);

// A region picked by hand: it wins from now on.
QCoro::Task<void> chooseRegion(platform::ProviderContainer& container, Region region);

// After the language tile changed the language: the matching region, unless one was picked by hand.
QCoro::Task<void> followLanguage(platform::ProviderContainer& container, AppLocale locale);

// The automatic selection: the guess from the clock and locale, and only when that fails, the IP geolocation.
// Applies region and language unless the user picked a region meanwhile. Never throws; every failure is logged.
QCoro::Task<void> autoSelectRegion(platform::ProviderContainer& container);

// Start: turns error reports off unless opted in, then stores that the introduction is done. A second call while
// the first runs does nothing (starting is the page's flag).
QCoro::Task<void> start(platform::ProviderContainer& container, std::shared_ptr<bool> starting);

} // namespace intro
