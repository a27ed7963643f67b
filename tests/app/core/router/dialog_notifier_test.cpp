/*
 * Tests the dialog and bottom sheet notifiers without widgets, against a fake root navigator. A
 * call on a notifier pushes a view and suspends on its route; the test reads the view's arguments
 * from the fake, completes the route as a user would and checks what the caller receives. Until
 * attach is called there is no root, which is a case of its own. The container replaces the
 * translations with English and the link parser with a simple prefix check, so texts and hosts can
 * be predicted.
 */
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/dialog_notifier.h"

#include "task_probe.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The root navigator without widgets: records what is shown and lets the test close it.
class FakeNavigator final : public DialogNavigator {
public:
    struct Shown {
        DialogView view;
        // Null for a dialog; for a sheet, the scrollControlled flag it was pushed with.
        std::optional<bool> sheetScrollControlled;
        std::shared_ptr<DialogRoute> route;
        // Set by the route's remover, when the code under test takes the view down itself. A test
        // that completes the route leaves it false.
        bool removed = false;
    };

    std::shared_ptr<DialogRoute> pushDialog(DialogView view) override { return push(std::move(view), std::nullopt); }
    std::shared_ptr<DialogRoute> pushSheet(DialogView view, bool scrollControlled) override {
        return push(std::move(view), scrollControlled);
    }

    // Entries are held by pointer so that their addresses survive growth of the vector; the
    // remover keeps such an address.
    std::vector<std::unique_ptr<Shown>> shown;

    // Counts routes still open. Closed views stay in shown, so its size says how many were ever
    // pushed since the last clear.
    int openCount() const {
        return static_cast<int>(std::count_if(shown.begin(), shown.end(), [](const auto& s) { return s->route->isOpen(); }));
    }

private:
    std::shared_ptr<DialogRoute> push(DialogView view, std::optional<bool> sheet) {
        auto route = std::make_shared<DialogRoute>();
        auto entry = std::make_unique<Shown>(Shown{std::move(view), sheet, route});
        // The raw pointer is good only while the entry is in shown, so clear the list only when
        // its routes are closed.
        route->setRemover([raw = entry.get()] { raw->removed = true; });
        shown.push_back(std::move(entry));
        return route;
    }
};

class DialogServiceTest : public ::testing::Test {
protected:
    platform::ProviderContainer container{{
        platform::overrideWith(translationsProvider,
                               [](platform::Ref) -> QCoro::Task<std::shared_ptr<const Translations>> {
                                   auto building = AppLocale(AppLocale::en).build();
                                   co_return co_await building;
                               }),
        platform::overrideWithValue(linkUrlParserProvider,
                                    LinkUrlParser([](const QString& text) -> std::optional<QString> {
                                        // Stands in for the link parser: "korvane://import/<url>" names <url>.
                                        const QString prefix = QStringLiteral("korvane://import/");
                                        if (text.startsWith(prefix))
                                            return text.mid(prefix.size());
                                        return std::nullopt;
                                    })),
    }};
    FakeNavigator navigator;

    // Separate from the constructor so that a test can also run without a root.
    void attach() { container.read(rootNavKeyProvider)->attach(&navigator); }
    DialogNotifier& dialogs() { return container.notifier(dialogNotifierProvider); }
};

// A pending operation the test ends: with a value, or with an error when closed without one.
std::function<QCoro::Task<bool>()> gatedOp(std::shared_ptr<DialogRoute> gate) {
    return [gate]() -> QCoro::Task<bool> {
        // gate is read from the lambda's closure, not from the coroutine's own frame. That happens
        // before the first suspension; a capture used after the co_await would need the function
        // object to be still alive.
        auto closing = gate->closed();
        const auto value = co_await closing;
        if (!value)
            throw std::runtime_error("installation failed");
        // The gate has to be completed with a bool; a value of another type makes any_cast throw,
        // which would look like a failed operation.
        co_return std::any_cast<bool>(*value);
    };
}

TEST_F(DialogServiceTest, withoutRootNothingIsShownAndBoolsAreFalse) {
    const auto confirmed = testsupport::probe(dialogs().showConfirmation(QStringLiteral("t"), QStringLiteral("m")));
    // With no navigator to push to there is nothing to wait for, so the task is finished as soon
    // as it has been started.
    ASSERT_TRUE(confirmed->done);
    EXPECT_EQ(confirmed->value, false);

    const auto admin = testsupport::probe(dialogs().showVpnAdminBgService());
    // This question is answered with an enum, and its result when nothing can be shown is
    // connectWithAdmin rather than a refusal.
    EXPECT_EQ(admin->value, VpnAdminBgDialogResult::connectWithAdmin);
    EXPECT_EQ(toString(VpnAdminBgDialogResult::connectWithAdmin),
              QStringLiteral("VpnAdminBgDialogResult.connectWithAdmin"));

    // Without a root the op runs alone and its own answer counts.
    for (const bool answer : {true, false}) {
        const auto waited = testsupport::probe(
            dialogs().runWhileVpnAdminWaiting([answer]() -> QCoro::Task<bool> { co_return answer; }));
        EXPECT_EQ(waited->value, answer);
    }
    EXPECT_TRUE(navigator.shown.empty());
}

TEST_F(DialogServiceTest, confirmationAnswersTheButtonAndFalseWhenDismissed) {
    attach();
    const struct {
        // Null stands for a dialog that was dismissed, as opposed to one closed by its negative
        // button with false. The caller sees false for both.
        std::optional<std::any> closedWith;
        bool expected;
    } cases[] = {{std::any(true), true}, {std::any(false), false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        const auto answer = testsupport::probe(dialogs().showConfirmation(
            QStringLiteral("Delete?"), QStringLiteral("It goes."), std::nullopt, QStringLiteral("Delete")));
        ASSERT_FALSE(answer->done);
        // shown is not cleared between the cases, so the newest entry is the one that belongs to
        // this call.
        const auto& shown = *navigator.shown.back();
        const auto& args = std::any_cast<const ConfirmationDialogArgs&>(shown.view.args);
        EXPECT_EQ(args.title, QStringLiteral("Delete?"));
        EXPECT_EQ(args.positiveBtnTxt, QStringLiteral("Delete"));
        EXPECT_TRUE(shown.view.barrierDismissible);
        // Completing the route resumes the waiting call at once, so the answer can be checked on
        // the next line without running events.
        shown.route->complete(c.closedWith);
        ASSERT_TRUE(answer->done);
        EXPECT_EQ(answer->value, c.expected);
    }
}

TEST_F(DialogServiceTest, twoCallsStackTwoDialogsAndClosingTheTopLeavesTheOther) {
    attach();
    const auto first = testsupport::probe(dialogs().showConfirmation(QStringLiteral("1"), QStringLiteral("")));
    const auto second = testsupport::probe(dialogs().showConfirmation(QStringLiteral("2"), QStringLiteral("")));
    ASSERT_EQ(navigator.openCount(), 2);
    // Routes are independent: ending the upper one must answer the second caller and leave the
    // first suspended.
    navigator.shown[1]->route->complete(std::any(true));
    EXPECT_EQ(second->value, true);
    EXPECT_FALSE(first->done);
    EXPECT_TRUE(navigator.shown[0]->route->isOpen());
    navigator.shown[0]->route->complete(std::nullopt);
    EXPECT_EQ(first->value, false);
}

// The operation and its waiting dialog race, and whichever ends first settles the answer. If the
// operation ends, by value or by exception, the dialog is taken down by the code under test. If
// the dialog ends first, the answer is false.
TEST_F(DialogServiceTest, waitingDialogRace) {
    attach();
    enum class Ending { opTrue, opFalse, back, opFails };
    const struct {
        Ending ending;
        // Null when no value is returned because the operation's exception reaches the caller.
        std::optional<bool> expected;
        bool dialogRemoved;
    } cases[] = {
        {Ending::opTrue, true, true},
        // op answered false: that is the answer, not true.
        {Ending::opFalse, false, true},
        {Ending::back, false, false},
        {Ending::opFails, std::nullopt, true},
    };
    for (const auto& c : cases) {
        navigator.shown.clear();
        const auto gate = std::make_shared<DialogRoute>();
        const auto answer = testsupport::probe(dialogs().runWhileVpnAdminWaiting(gatedOp(gate)));
        ASSERT_EQ(navigator.shown.size(), 1u);
        auto& waiting = *navigator.shown.front();
        // A click beside the dialog must not end the wait; that is left to its button or to the
        // operation.
        EXPECT_FALSE(waiting.view.barrierDismissible);
        EXPECT_TRUE(std::any_cast<const VpnAdminBgServiceDialogArgs&>(waiting.view.args).waiting);
        ASSERT_FALSE(answer->done);
        switch (c.ending) {
        case Ending::opTrue:
            gate->complete(std::any(true));
            break;
        case Ending::opFalse:
            gate->complete(std::any(false));
            break;
        case Ending::back:
            // What Back amounts to at this level: the dialog's route closes without a value while
            // the gate stays shut.
            waiting.route->complete(std::nullopt);
            break;
        case Ending::opFails:
            // Completing the gate without a value makes gatedOp throw.
            gate->complete(std::nullopt);
            break;
        }
        ASSERT_TRUE(answer->done);
        EXPECT_EQ(answer->value, c.expected);
        EXPECT_EQ(static_cast<bool>(answer->exception), c.ending == Ending::opFails);
        // False for Back, since that dialog was already closed and there was nothing left to
        // remove. The route is closed in all four cases.
        EXPECT_EQ(waiting.removed, c.dialogRemoved);
        EXPECT_FALSE(waiting.route->isOpen());
        // After Back the op runs on; its later end changes nothing.
        if (c.ending == Ending::back)
            gate->complete(std::any(true));
        EXPECT_EQ(answer->value, c.expected);
    }
}

TEST_F(DialogServiceTest, deepLinkHostNamesTheHostOrTheWholeText) {
    const LinkUrlParser parser = container.read(linkUrlParserProvider);
    const struct {
        const char* link;
        const char* host;
    } cases[] = {
        {"korvane://import/https://sub.example.org/path?token=1", "sub.example.org"},
        {"https://www.example.com/sub", "www.example.com"},
        {"just some text", "just some text"},
        {"clash://", "clash://"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BottomSheetsNotifier::deepLinkHost(QString::fromUtf8(c.link), parser), QString::fromUtf8(c.host))
            << c.link;
}

TEST_F(DialogServiceTest, addProfileFromALinkAsksFirst) {
    attach();
    const struct {
        std::optional<QString> url;
        bool byDeepLink;
        std::optional<bool> answer; // none: no question expected
        bool sheetOpens;
    } cases[] = {
        {QStringLiteral("korvane://import/https://sub.example.org/x"), true, true, true},
        {QStringLiteral("korvane://import/https://sub.example.org/x"), true, false, false},
        {QStringLiteral("korvane://import/https://sub.example.org/x"), true, std::nullopt, false},
        {QStringLiteral("https://sub.example.org/x"), false, std::nullopt, true},
        {std::nullopt, true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        navigator.shown.clear();
        auto& sheets = container.notifier(bottomSheetsNotifierProvider);
        const auto done = testsupport::probe(sheets.showAddProfile(c.url, c.byDeepLink));
        // Asking takes both a link and byDeepLink. So the null answer in the third row means that
        // the question was dismissed, while in the last two rows no question appears at all.
        const bool asks = c.url && c.byDeepLink;
        if (asks) {
            // The question holds translated text, and the translations are loaded by a coroutine,
            // so the dialog may not be there when the call returns.
            ASSERT_TRUE(testsupport::waitUntil([&] { return !navigator.shown.empty(); }));
            const auto& question = std::any_cast<const ConfirmationDialogArgs&>(navigator.shown[0]->view.args);
            EXPECT_EQ(question.title, QStringLiteral("Add profile?"));
            EXPECT_EQ(question.message,
                      QStringLiteral("An external link from \u201Csub.example.org\u201D wants to add a new profile. "
                                     "Import it?"));
            navigator.shown[0]->route->complete(c.answer ? std::optional<std::any>(*c.answer) : std::nullopt);
        }
        // The sheet comes second when a question preceded it and first otherwise.
        const std::size_t sheetIndex = asks ? 1 : 0;
        if (c.sheetOpens) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return navigator.shown.size() == sheetIndex + 1; }));
            const auto& sheet = *navigator.shown[sheetIndex];
            EXPECT_EQ(sheet.sheetScrollControlled, true);
            EXPECT_EQ(std::any_cast<const AddProfileModalArgs&>(sheet.view.args).url, c.url);
            // showAddProfile finishes when the sheet is closed, not when it opens.
            EXPECT_FALSE(done->done);
            sheet.route->complete(std::nullopt);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return done->done; }));
        EXPECT_FALSE(done->exception);
        // Nothing beyond the expected views: 1 + 1 for a question that was accepted, 1 + 0 for one
        // declined or dismissed, 0 + 1 for a sheet opened without asking.
        EXPECT_EQ(navigator.shown.size(), sheetIndex + (c.sheetOpens ? 1 : 0));
    }
}

} // namespace
