/*
 * Lists the app-wide preferences as rows, of which only launch at login is wired by hand. Its
 * switch never decides its own state: a click is undone and sent to the auto-start notifier, and
 * the subscription moves the switch when the notifier reports a new state.
 */
#include "features/settings/pages/general_page.h"

#include "core/preferences/preferences.h"
#include "core/theme/widget/material_controls.h"
#include "features/auto_start/auto_start_notifier.h"
#include "features/common/widget/general_pref_tiles.h"
#include "features/settings/widget/preference_rows.h"
#include "features/settings/widget/settings_glyphs.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Runs detached, so no caller could handle an exception; that is why it ends here. The container
// is held by reference and must outlive the operation.
QCoro::Task<void> switchAutoStart(platform::ProviderContainer& container, bool on) {
    try {
        auto& autoStart = container.notifier(autoStartNotifierProvider);
        auto changing = on ? autoStart.enable() : autoStart.disable();
        co_await changing;
    } catch (...) {
        // Logged by the notifier; the switch shows its unchanged state.
    }
}

} // namespace

GeneralPage::GeneralPage(platform::ProviderContainer& container, QWidget* parent)
    : OptionPage(container, u"generalPage"_s, parent) {
    buildPage();
}

void GeneralPage::build() {
    auto& container = container_;
    const auto t = texts();
    const auto& general = t->pages().settings().general();
    setTitle(general.title());
    column()->addWidget(new LocalePrefTile(container, {}, content()));
    column()->addWidget(new ThemeModePrefTile(container, content()));
    column()->addWidget(new ClosingPrefTile(container, content()));

    // Launch at login follows the notifier; while its state is being read (or could not be read) the switch shows
    // off and cannot be used.
    auto* autoStart = new PreferenceRow(settings_glyphs::autoMode, general.autoStart(), content());
    autoStart->setObjectName(u"autoStart"_s);
    auto* toggle = material::switchToggle();
    toggle->setObjectName(u"autoStartSwitch"_s);
    autoStart->addTrailing(toggle);
    autoStart->keep(container.listen(
        autoStartNotifierProvider,
        [autoStart, toggle](const platform::AsyncValue<bool>& state) {
            // An error counts as unknown even if a value is present too. The pointer therefore
            // tells three cases apart: null for unknown, otherwise on or off.
            const bool* on = state.hasError() ? nullptr : state.valueOrNull();
            toggle->setChecked(on && *on);
            autoStart->setEnabled(on != nullptr && !state.isLoading());
        },
        {.fireImmediately = true}));
    connect(toggle, &QCheckBox::clicked, this, [this, toggle](bool on) {
        // Qt has already flipped the switch when clicked arrives, so it is put back until the
        // notifier confirms. For a click from off to on, on is true and the switch returns to off.
        // setChecked() does not emit clicked, so this cannot loop.
        toggle->setChecked(!on);
        platform::startDetached(switchAutoStart(container_, on));
    });
    // A tap on the row becomes a real click on the switch, so both take the same path through the
    // handler above.
    connect(autoStart, &PreferenceRow::activated, toggle, &QCheckBox::click);
    column()->addWidget(autoStart);

    column()->addWidget(switchPreferenceRow(container, Preferences::silentStart, Glyph::visibilityOff,
                                            general.silentStart(), content()));
}
