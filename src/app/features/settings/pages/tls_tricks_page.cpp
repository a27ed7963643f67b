/*
 * Builds the TLS tricks page: one master switch followed by rows that are enabled only while that
 * switch is on. Each row is bound to its own preference through the container, and the range rows
 * share one spec that handles formatting, validation and parsing. The dependent rows are gathered
 * in a list first, which then serves both to lay them out and to enable or disable them together
 * from a single listener.
 */
#include "features/settings/pages/tls_tricks_page.h"

#include "features/settings/data/config_options.h"
#include "features/settings/model/settings_rows_logic.h"
#include "features/settings/widget/preference_rows.h"
#include "features/settings/widget/settings_glyphs.h"
#include "gen/translations.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using C = ConfigOptions;

namespace {

// Validator and parser both go through OptionalRange::tryParse, so a text is accepted exactly when
// it can be parsed. The display function is the one part that varies by row; the input field is
// filled from format().
ValueRowSpec<OptionalRange> rangeSpec(const QString& title, Glyph glyph,
                                      std::function<std::optional<QString>(const OptionalRange&)> display) {
    return {.title = title,
            .glyph = glyph,
            .display = std::move(display),
            .inputFormatter = [](const OptionalRange& range) { return range.format(); },
            .validator = [](const QString& text) { return OptionalRange::tryParse(text).has_value(); },
            .parser = [](const QString& text) { return OptionalRange::tryParse(text); }};
}

} // namespace

TlsTricksPage::TlsTricksPage(platform::ProviderContainer& container, QWidget* parent)
    : OptionPage(container, u"tlsTricksPage"_s, parent) {
    buildPage();
}

void TlsTricksPage::build() {
    auto& container = container_;
    const auto t = texts();
    const auto& tls = t->pages().settings().tlsTricks();
    setTitle(tls.title());
    column()->addWidget(switchPreferenceRow(container, C::enableTlsFragment, settings_glyphs::scissors, tls.enable(),
                                            content()));
    // The order of this list is also the order on screen, since the rows are added to the column
    // from it.
    std::vector<QWidget*> dependent;
    dependent.push_back(choicePreferenceRow<QString>(
        container, C::fragmentPackets,
        {.title = tls.packets(), .glyph = settings_glyphs::layers, .choices = C::fragmentPacketsChoices(),
         .presenter = [t](const QString& value) { return settings_rows::presentFragmentPackets(*t, value); }},
        content()));
    // The lambda holds a share of the texts, so the display function stays usable after build()
    // has returned. It is copied into both the size and the sleep spec.
    auto present = [t](const OptionalRange& range) -> std::optional<QString> { return range.present(*t); };
    dependent.push_back(valuePreferenceRow<OptionalRange, QString>(
        container, C::tlsFragmentSize, rangeSpec(tls.size(), settings_glyphs::ruler, present), content()));
    dependent.push_back(valuePreferenceRow<OptionalRange, QString>(
        container, C::tlsFragmentSleep, rangeSpec(tls.sleep(), settings_glyphs::snooze, present), content()));
    dependent.push_back(switchPreferenceRow(container, C::enableTlsMixedSniCase, settings_glyphs::textFields,
                                            tls.mixedSniCase().enable(), content()));
    dependent.push_back(switchPreferenceRow(container, C::enableTlsPadding, settings_glyphs::expand,
                                            tls.padding().enable(), content()));
    // The padding size shows the plain format() text instead of the translated present() used by
    // the two fragment ranges. It follows the master switch, not the padding switch above it.
    dependent.push_back(valuePreferenceRow<OptionalRange, QString>(
        container, C::tlsPaddingSize,
        rangeSpec(tls.padding().size(), settings_glyphs::ruler,
                  [](const OptionalRange& range) -> std::optional<QString> { return range.format(); }),
        content()));
    for (QWidget* row : dependent)
        column()->addWidget(row);
    // The callback copies the list of pointers because the local vector ends with build(). Firing
    // immediately sets the initial state: with the preference stored as off, all six dependent
    // rows start disabled without waiting for a change.
    keep(container.listen(
        C::enableTlsFragment,
        [dependent](bool on) {
            for (QWidget* row : dependent)
                row->setEnabled(on);
        },
        {.fireImmediately = true}));
}
