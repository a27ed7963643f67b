#pragma once

#include "core/localization/app_locale.h"
#include "features/common/widget/pref_tile.h"
#include "state/providers.h"

#include <functional>
#include <vector>

// The languages the language tile offers: English and Persian first, then the others in their order.
const QList<AppLocale>& localeOrder();

// Language: the current language's own name and flag; a tap opens the picker (Reset: English). onChanged runs
// after a chosen language was applied.
class LocalePrefTile final : public PrefTile {
    Q_OBJECT
public:
    LocalePrefTile(platform::ProviderContainer& container, std::function<void(AppLocale)> onChanged = {},
                   QWidget* parent = nullptr);

private:
    std::vector<platform::Subscription> subscriptions_;
};

// Theme mode: the current mode's glyph and label; a tap opens the picker (Reset: system).
class ThemeModePrefTile final : public PrefTile {
    Q_OBJECT
public:
    explicit ThemeModePrefTile(platform::ProviderContainer& container, QWidget* parent = nullptr);

private:
    std::vector<platform::Subscription> subscriptions_;
};

// What closing the window does; a tap opens the closing-action dialog and stores what it answers.
class ClosingPrefTile final : public PrefTile {
    Q_OBJECT
public:
    explicit ClosingPrefTile(platform::ProviderContainer& container, QWidget* parent = nullptr);

private:
    std::vector<platform::Subscription> subscriptions_;
};

// Analytics and crash reports: a switch that shows the controller's value; a tap flips it through the controller.
class EnableAnalyticsPrefTile final : public PrefTile {
    Q_OBJECT
public:
    explicit EnableAnalyticsPrefTile(platform::ProviderContainer& container, QWidget* parent = nullptr);

private:
    std::vector<platform::Subscription> subscriptions_;
};
