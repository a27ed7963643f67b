#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_host.h"

#include "task_probe.h"
#include "wait.h"

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QWindow>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A view with one button that closes it with true, as the real confirmation does.
QDialog* yesDialog(const QString& title, QWidget* window) {
    auto* dialog = new QDialog(window);
    dialog->setObjectName(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* yes = new QPushButton(QStringLiteral("YES"), dialog);
    yes->setObjectName(QStringLiteral("yes"));
    layout->addWidget(yes);
    QObject::connect(yes, &QPushButton::clicked, dialog, [dialog] { dialog_result::closeWith(dialog, true); });
    return dialog;
}

// Views are registered by the type of their arguments, and the host builds the one that matches
// what was pushed. The object names set here are how the tests find dialogs and buttons.
DialogViews testViews() {
    DialogViews views;
    views.add<ConfirmationDialogArgs>(
        [](const ConfirmationDialogArgs& args, QWidget* window) { return yesDialog(args.title, window); });
    views.add<VpnAdminBgServiceDialogArgs>([](const VpnAdminBgServiceDialogArgs&, QWidget* window) {
        auto* dialog = new QDialog(window);
        dialog->setObjectName(QStringLiteral("waiting"));
        auto* back = new QPushButton(QStringLiteral("Back"), dialog);
        back->setObjectName(QStringLiteral("back"));
        // Plain reject, so Back closes the dialog with no value, in contrast to closeWith in
        // yesDialog.
        QObject::connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
        return dialog;
    });
    views.add<AddProfileModalArgs>([](const AddProfileModalArgs&, QWidget* window) {
        auto* sheet = new QDialog(window);
        // Taller than the 600 high test window, so the sheet test can see that the host limits the
        // height.
        sheet->setMinimumHeight(2000);
        return sheet;
    });
    return views;
}

class DialogHostTest : public ::testing::Test {
protected:
    DialogHostTest() {
        // The sheet test computes its sizes and positions from this 800 by 600.
        window->resize(800, 600);
        window->show();
        host = new DialogHost(container, testViews(), window.get());
    }

    platform::ProviderContainer container;
    // Declared after container, so the window and the host in it are destroyed while the container
    // still exists.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Goes with the window, so it must not be used once window has been reset.
    DialogHost* host = nullptr;
    DialogNotifier& dialogs() { return container.notifier(dialogNotifierProvider); }
};

TEST_F(DialogHostTest, stackedDialogsCloseFromTheTopWithTheirValues) {
    const auto first = testsupport::probe(dialogs().showConfirmation(QStringLiteral("first"), QString()));
    const auto second = testsupport::probe(dialogs().showConfirmation(QStringLiteral("second"), QString()));
    const QList<QDialog*> shown = host->openViews();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0]->isVisible() && shown[1]->isVisible());
    EXPECT_EQ(shown[0]->windowModality(), Qt::WindowModal);
    // The second stacks on the first, so the first takes no input meanwhile.
    EXPECT_EQ(shown[1]->parentWidget(), shown[0]);

    // Optional picture for looking at by eye: it is saved only when the variable names a folder,
    // and the test result does not depend on it.
    if (const QString dir = qEnvironmentVariable("QUILLMARSH_SCREENSHOTS"); !dir.isEmpty())
        shown[1]->grab().save(QDir(dir).filePath(QStringLiteral("dialog_stacked.png")));

    // The click runs closeWith, which completes the top route, so second has its value when the
    // click returns while first is still waiting.
    QTest::mouseClick(shown[1]->findChild<QPushButton*>(QStringLiteral("yes")), Qt::LeftButton);
    EXPECT_EQ(second->value, true);
    EXPECT_FALSE(first->done);
    ASSERT_EQ(host->openViews().size(), 1);
    EXPECT_EQ(host->openViews().front()->objectName(), QStringLiteral("first"));

    // Escape dismisses: null, reported as false.
    QTest::keyClick(host->openViews().front(), Qt::Key_Escape);
    ASSERT_TRUE(first->done);
    EXPECT_EQ(first->value, false);
    EXPECT_TRUE(host->openViews().isEmpty());
}

TEST_F(DialogHostTest, waitingDialogIgnoresEscapeAndGoesWhenTheOpEnds) {
    // A route that is never shown serves as a one-shot signal: the operation is suspended on it
    // until the test completes it. It then answers true whatever the gate was completed with.
    auto gate = std::make_shared<DialogRoute>();
    const auto answer = testsupport::probe(dialogs().runWhileVpnAdminWaiting([gate]() -> QCoro::Task<bool> {
        auto closing = gate->closed();
        co_await closing;
        co_return true;
    }));
    ASSERT_EQ(host->openViews().size(), 1);
    QDialog* waiting = host->openViews().front();
    QTest::keyClick(waiting, Qt::Key_Escape);
    EXPECT_TRUE(waiting->isVisible());
    // The window's close button, as the window system sends it.
    ASSERT_NE(waiting->windowHandle(), nullptr);
    // This takes another path than Escape, so the refusal to close has to hold for both.
    waiting->windowHandle()->close();
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_FALSE(answer->done);

    gate->complete(std::nullopt);
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(answer->value, true);
    EXPECT_TRUE(host->openViews().isEmpty());
}

// Escape and the close button are refused on this dialog, yet its own button must still end the
// wait, even though the operation is not finished.
TEST_F(DialogHostTest, backOnTheWaitingDialogAnswersFalse) {
    auto gate = std::make_shared<DialogRoute>();
    const auto answer = testsupport::probe(dialogs().runWhileVpnAdminWaiting([gate]() -> QCoro::Task<bool> {
        auto closing = gate->closed();
        co_await closing;
        co_return true;
    }));
    QTest::mouseClick(host->openViews().front()->findChild<QPushButton*>(QStringLiteral("back")), Qt::LeftButton);
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(answer->value, false);
    // Lets the operation run to its end instead of leaving it suspended; its true comes too late
    // to matter.
    gate->complete(std::nullopt);
}

TEST_F(DialogHostTest, aDialogGoneWithItsWindowCountsAsDismissed) {
    const auto answer = testsupport::probe(dialogs().showConfirmation(QStringLiteral("q"), QString()));
    ASSERT_FALSE(answer->done);
    // Destroys the dialog along with its parent. The caller must still get an answer, or its task
    // would stay suspended for good.
    window.reset();
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(answer->value, false);
    // The root went with the window: nothing is shown any more.
    EXPECT_EQ(container.read(rootNavKeyProvider)->currentState(), nullptr);
}

TEST_F(DialogHostTest, aViewNobodyRegisteredShowsNothing) {
    // The arguments are an int, a type testViews has no view for, so there is no route to wait on
    // and the caller gets null.
    const auto route = host->pushDialog(DialogView::of(42));
    EXPECT_EQ(route, nullptr);
    EXPECT_TRUE(host->openViews().isEmpty());
}

TEST_F(DialogHostTest, sheetsSitAtTheBottomAndTakeTheirShareOfTheHeight) {
    for (const bool scrollControlled : {false, true}) {
        const auto route = host->pushSheet(DialogView::of(AddProfileModalArgs{}), scrollControlled);
        ASSERT_NE(route, nullptr);
        QDialog* sheet = host->openViews().back();
        EXPECT_EQ(sheet->width(), 800);
        // The sheet asks for at least 2000. With scroll control it gets the full 600 of the
        // window, otherwise a little over half.
        EXPECT_EQ(sheet->height(), scrollControlled ? 600 : 337);
        // A top-level widget's geometry is in screen coordinates, hence mapToGlobal. QRect's
        // bottom is top plus height minus one, so the last row of a 600 high window is 599.
        EXPECT_EQ(sheet->geometry().bottom(), window->mapToGlobal(QPoint(0, 599)).y());
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_FALSE(route->isOpen());
        EXPECT_FALSE(route->value().has_value());
    }
}

} // namespace
