/*
 * Drives the settings dialogs through their widgets. A test asks the dialog notifier for a dialog
 * and keeps a probe on the returned task; the host puts the dialog over a window; the test then
 * types or clicks by object name and reads the answer from the probe. Where an answer is a nested
 * optional, the outer one is filled when the task ends and the inner one is empty when the dialog
 * gives no value. Two plain tests cover the suggestion and selection rules.
 */
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/setting_dialog_args.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "features/profile/notifier/profiles_notifier.h"
#include "screenshots.h"
#include "task_probe.h"
#include "top_dialog.h"
#include "wait.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(SettingDialogRules, suggestionsFollowTheTypedText) {
    // Nothing is filtered out. "be" is no value, so it is put in front of all three; "beta" is one
    // and moves to the front instead of appearing twice; "a", contained in every value, adds
    // nothing.
    const QStringList values{u"alpha"_s, u"beta"_s, u"gamma"_s};
    EXPECT_EQ(inputSuggestions(u"a"_s, values), values);
    EXPECT_EQ(inputSuggestions(u"be"_s, values), (QStringList{u"be"_s, u"alpha"_s, u"beta"_s, u"gamma"_s}));
    EXPECT_EQ(inputSuggestions(u"beta"_s, values), (QStringList{u"beta"_s, u"alpha"_s, u"gamma"_s}));
    EXPECT_EQ(inputSuggestions(u"A"_s, values), values); // case does not matter
}

TEST(SettingDialogRules, checkboxStateRemovesOrAppends) {
    QStringList state{u"dns"_s, u"tls"_s};
    // dns is selected and goes, leaving tls; quic is not and is added at the end, giving tls,
    // quic.
    state = toggledSelection(state, u"dns"_s);
    state = toggledSelection(state, u"quic"_s);
    EXPECT_EQ(state, (QStringList{u"tls"_s, u"quic"_s}));
    EXPECT_EQ(sniffedProtocols(),
              (QStringList{u"tls"_s, u"http"_s, u"quic"_s, u"stun"_s, u"dns"_s, u"bittorrent"_s}));
}

class SettingDialogs : public ::testing::Test {
protected:
    SettingDialogs() {
        window->resize(900, 700);
        window->show();
        // Made in the body because it needs both the container and the window.
        host = new DialogHost(container, appDialogViews(container), window.get());
    }
    QDialog* shown() { return testsupport::topDialog(host); }
    template <typename W> W* child(const char* name) { return testsupport::topDialogChild<W>(host, name); }
    void click(const char* name) { testsupport::clickInTopDialog(host, name, true); }
    void pictures(const char* name) {
        for (const bool dark : {false, true}) {
            testsupport::applyTestTheme(dark);
            QCoreApplication::processEvents();
            testsupport::saveScreenshot(shown(), u"dialog-"_s + QString::fromLatin1(name) + (dark ? u"-dark"_s : u"-light"_s));
        }
        // The loop ends on dark, so light is restored for the steps that follow.
        testsupport::applyTestTheme(false);
    }

    // The clock is declared before the container, which is given its address and so has to be
    // destroyed first.
    testsupport::FakeClock clock;
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    platform::ProviderContainer container{
        {
            platform::overrideWithValue(sharedPreferencesProvider,
                                        platform::AsyncValue<std::shared_ptr<KeyValueStore>>::data(store)),
            platform::overrideWithValue(clockProvider, static_cast<platform::Clock*>(&clock)),
            platform::overrideWith(translationsProvider,
                                   [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                       // English texts whatever the language of the machine, since
                                       // the checks compare labels.
                                       auto building = AppLocale(AppLocale::en).build();
                                       co_return co_await building;
                                   }),
        },
        clock};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    DialogHost* host = nullptr;
    DialogNotifier& dialogs() { return container.notifier(dialogNotifierProvider); }
};

TEST_F(SettingDialogs, inputKeepsARefusedValueOpenAndMapsTheText) {
    // The first function maps the text, the second decides whether it is accepted: 1 to 65535.
    // toLongLong() gives 0 for text that is no number or too large, so such text is refused as
    // well.
    const auto port = testsupport::probe(dialogs().showSettingInput<qint64>(
        u"Port"_s, 2080, [](const QString& text) -> std::optional<qint64> { return text.toLongLong(); },
        [](const QString& text) { return text.toLongLong() > 0 && text.toLongLong() < 65536; }, {}, {}, {},
        std::nullopt, true));
    auto* field = child<QLineEdit>("field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), u"2080"_s);
    field->clear();
    QTest::keyClicks(field, u"9x9999"_s); // letters cannot be typed
    // The x is dropped, leaving five nines, which is above the accepted 65535.
    EXPECT_EQ(field->text(), u"99999"_s);
    click("ok");
    EXPECT_FALSE(port->done); // refused: stays open with its error
    EXPECT_TRUE(child<QLabel>("error")->isVisible());
    pictures("setting-input-error");
    field->setText(u"8080"_s);
    click("ok");
    ASSERT_TRUE(port->done);
    EXPECT_EQ(port->value, std::optional<qint64>(8080));

    // An optional action for a number runs and answers none.
    bool ran = false;
    const auto acted = testsupport::probe(dialogs().showSettingInput<qint64>(
        u"Port"_s, 1, {}, {}, {}, {}, {}, std::pair<QString, std::function<void()>>{u"Auto"_s, [&ran] { ran = true; }}));
    EXPECT_EQ(child<QPushButton>("action")->text(), u"AUTO"_s);
    click("action");
    ASSERT_TRUE(acted->done);
    EXPECT_TRUE(ran);
    // The outer optional is filled because the task ended; the inner one is empty because an
    // action gives no number.
    EXPECT_EQ(acted->value, std::optional<std::optional<qint64>>(std::optional<qint64>()));
}

TEST_F(SettingDialogs, inputOffersSuggestionsAndEnterGoesToOk) {
    const auto chosen = testsupport::probe(dialogs().showSettingInput<QString>(
        u"Strategy"_s, u""_s, {}, {}, {}, {u"alpha"_s, u"beta"_s, u"gamma"_s}));
    auto* field = child<QLineEdit>("field");
    QTest::keyClicks(field, u"beta"_s);
    pictures("setting-input-suggestions");
    // An open popup would take the Return key, and the field would not see it.
    if (field->completer()->popup())
        field->completer()->popup()->hide();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(chosen->done);
    EXPECT_EQ(shown()->focusWidget(), child<QPushButton>("ok"));
    click("ok");
    ASSERT_TRUE(chosen->done);
    EXPECT_EQ(chosen->value, std::optional<std::optional<QString>>(u"beta"_s));
}

TEST_F(SettingDialogs, pickerResetIsNoneButRadioResetIsTheDefault) {
    bool reset = false;
    const auto picked = testsupport::probe(dialogs().showSettingPicker<int>(
        u"Pick"_s, {1, 2, 3}, 2, [](const int& n) { return QString::number(n); }, [&reset] { reset = true; }));
    // Options are numbered from 0, so the selected value 2 is option1.
    EXPECT_TRUE(child<QRadioButton>("option1")->isChecked());
    pictures("setting-picker");
    click("reset");
    ASSERT_TRUE(picked->done);
    EXPECT_TRUE(reset);
    EXPECT_EQ(picked->value, std::optional<std::optional<int>>(std::optional<int>()));

    // Here c is selected and a is the default. Reset answers that default as a real value, where
    // the picker above answers none.
    const auto radio = testsupport::probe(dialogs().showSettingRadio<QString>(
        u"Mode"_s, {u"a"_s, u"b"_s, u"c"_s}, u"c"_s, u"a"_s, {{u"b"_s, u"Bee"_s}},
        [](const QString& v) { return v; }));
    EXPECT_EQ(child<QRadioButton>("option1")->text(), u"Bee"_s);
    EXPECT_EQ(child<QRadioButton>("option0")->text(), u"a"_s); // no entry: its text form
    EXPECT_TRUE(child<QRadioButton>("option2")->isChecked());
    pictures("setting-radio");
    click("reset");
    ASSERT_TRUE(radio->done);
    EXPECT_EQ(radio->value, std::optional<std::optional<QString>>(u"a"_s));

    const auto choice = testsupport::probe(dialogs().showSettingRadio<QString>(
        u"Mode"_s, {u"a"_s, u"b"_s}, u"a"_s, u"a"_s, {}, [](const QString& v) { return v; }));
    // A click on an option answers by itself, with no OK to press.
    click("option1");
    EXPECT_EQ(choice->value, std::optional<std::optional<QString>>(u"b"_s));
}

TEST_F(SettingDialogs, checkboxesKeepTheirOrderAndAppendNewTicks) {
    // The selection starts as dns, tls. The dialog offers quic too, though it is neither selected
    // nor labelled here. Unticking dns and ticking quic gives tls, quic: what remains keeps its
    // place and the new one comes last.
    const auto ticked = testsupport::probe(
        dialogs().showSettingCheckbox(u"Protocols"_s, {u"dns"_s, u"tls"_s}, {{u"tls"_s, u"TLS"_s}}));
    EXPECT_EQ(child<QCheckBox>("tls")->text(), u"TLS"_s);
    EXPECT_TRUE(child<QCheckBox>("dns")->isChecked());
    pictures("setting-checkbox");
    click("dns");
    click("quic");
    click("done");
    ASSERT_TRUE(ticked->done);
    EXPECT_EQ(ticked->value, std::optional<std::optional<QStringList>>(QStringList{u"tls"_s, u"quic"_s}));
}

TEST_F(SettingDialogs, textIsTrimmedAndBlankIsRefused) {
    struct Case {
        const char* typed;
        bool closes;
        const char* answer;
    };
    // The check for empty text sees what was typed, before trimming: no characters at all are
    // refused, while three spaces are accepted and come back as an empty answer.
    const Case cases[] = {{"  example.org  ", true, "example.org"}, {"", false, ""}, {"   ", true, ""}};
    for (const auto& c : cases) {
        const auto text = testsupport::probe(dialogs().showSettingText(u"Domain"_s));
        auto* field = shown()->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setText(QString::fromLatin1(c.typed));
        click("ok");
        EXPECT_EQ(text->done, c.closes) << c.typed;
        if (!c.closes) {
            EXPECT_TRUE(shown()->findChild<QLabel*>() != nullptr);
            pictures("setting-text-empty");
            // The refused dialog is still open; Escape takes it away before the next case opens
            // its own, and there is no accepted text to compare.
            QTest::keyClick(shown(), Qt::Key_Escape);
            continue;
        }
        EXPECT_EQ(text->value, std::optional<std::optional<QString>>(QString::fromLatin1(c.answer)));
    }
}

TEST_F(SettingDialogs, sortDialogFlipsOrSwitchesAndStaysOpen) {
    const auto closed = testsupport::probe(dialogs().showSortProfiles());
    ASSERT_NE(shown(), nullptr);
    const auto order = [&] { return container.read(profilesSortNotifierProvider); };
    const auto start = order();
    pictures("sort-profiles");
    // The first click makes name the sort key. The second, on the same row, must turn the
    // direction round, whichever it was. The order is polled because the change may arrive after
    // the click.
    click("name");
    ASSERT_TRUE(testsupport::waitUntil([&] { return order().first == ProfilesSort::name; }));
    const SortMode natural = order().second;
    click("name");
    ASSERT_TRUE(testsupport::waitUntil([&] { return order().second != natural; }));
    EXPECT_NE(shown(), nullptr);
    EXPECT_FALSE(closed->done);
    Q_UNUSED(start);
}

} // namespace
