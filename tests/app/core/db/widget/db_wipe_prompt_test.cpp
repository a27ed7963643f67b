/*
 * Plays the user in front of the prompt that askWipeDb puts on a root widget, finding buttons and
 * texts by object name, and checks what each error shows and when the returned task ends. Errors
 * that a wipe can cure run as parameterized cases: the task ends only once the confirmation is
 * accepted. The other errors run through a table in one test: they offer no wipe, and the first
 * click on the retry button ends the task. The root needs its stacked layout before askWipeDb is
 * called, and the expected texts are the English ones, word for word.
 */
#include "core/db/db_exceptions.h"
#include "core/db/widget/db_error_prompt.h"
#include "core/db/widget/db_wipe_screen.h"
#include "core/model/error_text.h"
#include "gen/translations.h"
#include "screenshots.h"
#include "task_probe.h"
#include "wait.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTest>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QDir>
#include <QStackedLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The translations are built by a task, so the event loop runs until it is done. The check is an
// EXPECT because an ASSERT returns without a value and cannot stand in a function that has one.
std::shared_ptr<const Translations> english() {
    auto probe = testsupport::probe(AppLocale(AppLocale::en).build());
    EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    return *probe->value;
}

QString textOf(QWidget* root, const char* name) {
    if (auto* label = root->findChild<QLabel*>(QString::fromLatin1(name)))
        return label->text();
    if (auto* button = root->findChild<QPushButton*>(QString::fromLatin1(name)))
        return button->text();
    if (auto* edit = root->findChild<QPlainTextEdit*>(QString::fromLatin1(name)))
        return edit->toPlainText();
    return QStringLiteral("<none>");
}

// One error and everything the prompt must make of it. The name becomes part of the test's name,
// so it has to be unique and made of letters, digits or underscores.
struct PromptCase {
    const char* name;
    platform::Error error;
    // Only an expectation: askWipeDb is given the error alone and has to choose the variant from
    // it.
    DbErrorPrompt::Variant variant;
    // The wipe text is expected in three places: on the prompt's button, as the confirmation's
    // title and on its confirm button.
    QString title, message, errorText, copy, wipe, download, confirm;
};

// The two cases complement each other: the newer one offers a download and hides the error, the
// broken one shows the error with a copy button and offers no download. A plain runtime_error,
// which is no database exception, has to come out as broken.
std::vector<PromptCase> promptCases() {
    return {
        {"newer", platform::Error::of(DbNewerThanAppException(8, 7)), DbErrorPrompt::Variant::newer,
         "Saved data is from a newer version",
         "Your profiles and settings were saved by a newer version of Quillmarsh, and this older version cannot "
         "read them. Install the latest version to keep them, or delete them to use this version.",
         "<none>", "<none>", "Wipe data", "Download latest version",
         "The saved data is wiped. Your subscriptions and local profiles are added back where possible; anything "
         "else saved by the newer version is lost."},
        {"broken", platform::Error::of(std::runtime_error("file is not a database")), DbErrorPrompt::Variant::broken,
         "Saved data can't be opened",
         "Quillmarsh couldn't open its saved profiles. Wipe the saved data to start again: your subscriptions and "
         "local profiles are added back where possible, and your settings are kept.",
         "file is not a database", "Copy error", "Wipe data", "<none>",
         "The saved data is wiped and Quillmarsh starts again. Profiles that can still be read are added back; the "
         "rest can't be recovered."},
    };
}

class WipePromptTest : public ::testing::TestWithParam<PromptCase> {
protected:
    WipePromptTest() { new QStackedLayout(&root); }

    // Looked up afresh each time, because every answer removes the dialog and the next press opens
    // another; null means that no question is open.
    QMessageBox* confirmation() { return root.findChild<QMessageBox*>(QStringLiteral("wipeConfirmation")); }
    // A failed ASSERT leaves only this helper, not the test that called it, so the name is added
    // to the message to tell which button was missing.
    void press(const char* name) {
        auto* button = root.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }

    std::shared_ptr<const Translations> texts = english();
    // Collects the links the prompt wants to open, so no browser is started.
    QList<QUrl> opened;
    QWidget root;
};

// Asks three times in one run: Cancel, then the Return key, then confirm. Only the third answer
// may end the task, which also shows that earlier refusals do not block a later wipe.
TEST_P(WipePromptTest, showsTheTextsOfItsVariantAndReturnsOnlyAfterTheConfirmedWipe) {
    const PromptCase& c = GetParam();
    auto asked = testsupport::probe(
        askWipeDb(&root, AppLocale::en, texts, c.error, [this](const QUrl& url) { opened << url; }));
    root.show();

    auto* prompt = root.findChild<DbErrorPrompt*>();
    // Kept for the later comparisons, which show that the same prompt survives each answer and is
    // not built anew.
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->variant(), c.variant);
    EXPECT_EQ(textOf(&root, "title"), c.title);
    EXPECT_EQ(textOf(&root, "message"), c.message);
    EXPECT_EQ(textOf(&root, "errorText"), c.errorText);
    EXPECT_EQ(textOf(&root, "copyError"), c.copy);
    EXPECT_EQ(textOf(&root, "wipeData"), c.wipe);
    EXPECT_EQ(textOf(&root, "downloadLatest"), c.download);
    // Whether the box should exist was settled by the errorText check above, so skipping this
    // block for the newer variant hides nothing.
    if (auto* details = root.findChild<QPlainTextEdit*>(QStringLiteral("errorText"))) {
        // The height limit keeps a long error from pushing the buttons out of view.
        EXPECT_LE(details->maximumHeight(), DbErrorPrompt::maxErrorHeight);
        EXPECT_TRUE(details->isReadOnly());
    }

    if (c.variant == DbErrorPrompt::Variant::newer) {
        press("downloadLatest");
        // Comparing the whole list also catches a link that is opened twice.
        EXPECT_EQ(opened, QList<QUrl>{DbErrorPrompt::latestReleaseUrl()});
    } else {
        press("copyError");
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.errorText);
    }

    // Cancelled: the prompt stays and nothing returns.
    press("wipeData");
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(confirmation()->informativeText(), c.confirm);
    EXPECT_EQ(confirmation()->windowTitle(), c.wipe);
    confirmation()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    // The dialog does not have to vanish within the click itself, and the next confirmation() must
    // not find the old one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return confirmation() == nullptr; }));
    // Lets everything still queued run first. Without this, a task that was about to end would
    // still look pending, and the next check would pass by luck.
    testsupport::drainEvents();
    EXPECT_FALSE(asked->done);
    EXPECT_EQ(root.findChild<DbErrorPrompt*>(), prompt);

    // Return answers the confirmation with its default button, which keeps the data.
    press("wipeData");
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(confirmation()->defaultButton()->objectName(), QStringLiteral("cancel"));
    // The key goes to the dialog and not to a button, so it is the default button that answers.
    QTest::keyClick(confirmation(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return confirmation() == nullptr; }));
    testsupport::drainEvents();
    EXPECT_FALSE(asked->done);

    press("wipeData");
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(confirmation()->findChild<QPushButton*>(QStringLiteral("confirm"))->text(), c.wipe);
    EXPECT_EQ(confirmation()->findChild<QPushButton*>(QStringLiteral("cancel"))->text(), "Cancel");
    confirmation()->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return asked->done; }));
    // Accepting is reported by a plain return; the task gives back no choice to look at.
    EXPECT_FALSE(asked->exception);
    // The prompt stays until start-up replaces it.
    EXPECT_EQ(root.findChild<DbErrorPrompt*>(), prompt);
}

// At every window width the title and message wrap and show whole; a window too low for the card scrolls.
TEST_P(WipePromptTest, wrapsItsTextsAtEveryWidthAndScrollsWhenLow) {
    // This test follows no link, so the function that opens one is left empty.
    auto asked = testsupport::probe(askWipeDb(&root, AppLocale::en, texts, GetParam().error, {}));
    // The first three sizes go from narrow to wide with room in height. The last repeats the
    // narrow width at a height of only 180, where the card cannot fit.
    for (const QSize size : {QSize(400, 900), QSize(868, 700), QSize(1200, 800), QSize(400, 180)}) {
        root.resize(size);
        root.show();
        // The sizes below mean something only after the layout has caught up with the resize.
        testsupport::readyForPicture(&root);
        auto* alert = root.findChild<QWidget*>(QStringLiteral("alert"));
        ASSERT_NE(alert, nullptr);
        EXPECT_LE(alert->width(), size.width()) << size.width();
        for (const char* name : {"title", "message"}) {
            auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
            // heightForWidth tells how tall the wrapped text is at the label's present width. If
            // the text needs 60 pixels and the label has 40, its last line is cut off, and this
            // check fails.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name << " at " << size.width();
            EXPECT_LE(label->width(), alert->width()) << name << " at " << size.width();
        }
        auto* scroll = root.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // The whole card can be reached.
        EXPECT_GE(scroll->widget()->height(), alert->geometry().bottom()) << size.width();
        // Of the four sizes only the one 180 high comes in here. A maximum above 0 means that
        // there is something to scroll; the taller windows are not tested for having no scroll
        // range.
        if (size.height() < 200) {
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        }
        // Pictures are saved only when the variable names a folder, for example
        // db-prompt-newer-400x900.png; an ordinary run writes nothing.
        if (const QString dir = qEnvironmentVariable("QUILLMARSH_SCREENSHOTS"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            root.grab().save(dir + QStringLiteral("/db-prompt-%1-%2x%3.png")
                                       .arg(QString::fromLatin1(GetParam().name))
                                       .arg(size.width())
                                       .arg(size.height()));
        }
    }
    // Answers the prompt so that the task ends while the root still exists, and shows that the
    // buttons still work after all the resizing.
    press("wipeData");
    confirmation()->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return asked->done; }));
}

// Without this function the cases would be numbered; with it a failure names its variant, as in a
// test ending in /newer.
INSTANTIATE_TEST_SUITE_P(Variants, WipePromptTest, ::testing::ValuesIn(promptCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A file another program holds, a folder in place of the file, data that cannot be written, or a wipe that could not
// keep its copy: nothing (more) to wipe. The prompt says what is wrong, shows the error and returns when the user
// tries again, with no confirmation in between.
TEST(RetryPromptTest, aFileInUseOrAFolderOffersToTryAgainAndNeverAWipe) {
    // The text of the error is not a column here: it is worked out from each exception below.
    const struct {
        const char* name;
        platform::Error error;
        DbErrorPrompt::Variant variant;
        QString title;
        QString message;
    } cases[] = {
        {"inUse", platform::Error::of(SqliteException(5, 5, QStringLiteral("database is locked"))),
         DbErrorPrompt::Variant::inUse, "Saved data is in use by another program",
         "Another program is using Quillmarsh's saved profiles, perhaps a second copy of Quillmarsh. Close it, then "
         "try again. Nothing has been changed."},
        {"notAFile", platform::Error::of(DbPathNotAFileException(QStringLiteral("/data/db.sqlite"))),
         DbErrorPrompt::Variant::notAFile, "Saved data can't be stored",
         "The place where Quillmarsh keeps its saved profiles is taken by a folder of the same name. Move or rename "
         "that folder, then try again."},
        {"notWritable",
         platform::Error::of(DbNotWritableException(QStringLiteral("/data/db.sqlite"), QStringLiteral("the file is read-only"))),
         DbErrorPrompt::Variant::notWritable, "Saved data can't be written",
         "Quillmarsh can't write to the folder that holds its saved profiles, or to the file in it (named below). Make "
         "them writable for your user, or free space if the disk is full, then try again. Nothing has been changed."},
        {"noCopy",
         platform::Error::of(DbCopyFailedException(QStringLiteral("/data/db.broken.sqlite"),
                                                   QStringLiteral("No space left on device"))),
         DbErrorPrompt::Variant::noCopy, "No room to keep a copy of the saved data",
         "Before wiping, Quillmarsh keeps a copy of the saved data, and that copy couldn't be written: the disk is "
         "probably full. Nothing was wiped. Free some space on the disk, then try again."},
        {"noSalvage",
         platform::Error::of(DbSalvageFailedException(QStringLiteral("cannot copy /data/db.sqlite to /tmp: No space left on device"))),
         DbErrorPrompt::Variant::noSalvage, "The saved data couldn't be read for the wipe",
         "Before wiping, Quillmarsh reads the saved profiles so it can add them back, and they couldn't be read: the "
         "temporary folder or the disk is probably full. Nothing was wiped. Free some space, then try again."},
    };
    const auto texts = english();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case, so a lookup can never find the prompt of the case before.
        QWidget root;
        new QStackedLayout(&root);
        auto asked = testsupport::probe(askWipeDb(&root, AppLocale::en, texts, c.error));
        root.resize(720, 560);
        root.show();
        auto* prompt = root.findChild<DbErrorPrompt*>();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->variant(), c.variant);
        EXPECT_EQ(textOf(&root, "title"), c.title);
        EXPECT_EQ(textOf(&root, "message"), c.message);
        // Uses the app's own errorText for the expected value, so the check is that the prompt
        // shows that text unshortened, whatever its wording.
        EXPECT_EQ(textOf(&root, "errorText"), errorText(c.error.exception));
        // A wipe would not cure these errors, so its button must be missing altogether, not just
        // disabled.
        EXPECT_EQ(textOf(&root, "wipeData"), "<none>");
        EXPECT_EQ(textOf(&root, "tryAgain"), "Try again");
        if (const QString dir = qEnvironmentVariable("QUILLMARSH_SCREENSHOTS"); !dir.isEmpty()) {
            // 720 is the width the checks ran at and 380 a narrow one; the files get names such as
            // db_prompt_inUse_380.png.
            for (const int width : {720, 380}) {
                root.resize(width, 560);
                testsupport::readyForPicture(&root);
                root.grab().save(QDir(dir).filePath(QStringLiteral("db_prompt_%1_%2.png").arg(QLatin1String(c.name)).arg(width)));
            }
        }
        // Showing the prompt, and resizing it for pictures, must not count as an answer.
        EXPECT_FALSE(asked->done);
        auto* button = root.findChild<QPushButton*>(QStringLiteral("tryAgain"));
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return asked->done; }));
        // Looks for a message box of any name: the single click was enough to end the task, and no
        // question is left open.
        EXPECT_EQ(root.findChild<QMessageBox*>(), nullptr);
    }
}

} // namespace
