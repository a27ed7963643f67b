/*
 * Exercises the app list page over a database, with faked installed apps, clipboard and toasts.
 * Rows and preferences are usually stored before the page opens, so its first load already sees
 * them. The tests then act through the menu, the list and the buttons, and judge the result by the
 * model, the row count in the database, the toasts and the open dialogs. Most of these actions
 * finish later than the call that starts them, so the tests wait for a visible effect before going
 * on.
 */
#include "core/db/provider/db_providers.h"
#include "core/directories/app_directories.h"
#include "core/localization/app_locale.h"
#include "core/localization/translations_provider.h"
#include "core/notification/app_scaffold_messenger_key.h"
#include "core/preferences/memory_key_value_store.h"
#include "core/preferences/preferences.h"
#include "core/preferences/shared_preferences_provider.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/utils/clock_provider.h"
#include "fake_clock.h"
#include "per_app_test_support.h"
#include "features/app_based_routing/data/installed_apps.h"
#include "features/app_based_routing/widget/app_list_page.h"
#include "features/app_based_routing/widget/app_list_share_modal.h"
#include "features/settings/pages/settings_pages.h"
#include "plugins/clipboard.h"
#include "screenshots.h"
#include "task_probe.h"
#include "wait.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// The per-app routing page over a real database, with the real dialog views.
class AppListPageTest : public ::testing::Test {
protected:
    AppListPageTest() {
        window->resize(720, 800);
        window->setLayout(new QVBoxLayout);
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->show();
        // The host is handed the window, which must therefore exist first. The fixture keeps only
        // a plain pointer and never deletes the host itself.
        host = new DialogHost(container, appDialogViews(container), window.get());
    }
    // The window goes while the container is still alive, because the page inside it was built
    // over that container.
    ~AppListPageTest() override { window.reset(); }

    // Gets the page by its route name, so the mapping from route to page is exercised as well. It
    // returns once loading has ended, and what a test wants in the first load must be stored
    // before this call.
    AppListPage* open() {
        platform::RouteState state;
        state.name = u"appList"_s;
        auto* page = qobject_cast<AppListPage*>(settingsPage(container, state));
        EXPECT_NE(page, nullptr);
        // Adding the page to the layout makes the window its parent, so the page is destroyed
        // together with the window.
        window->layout()->addWidget(page);
        EXPECT_TRUE(testsupport::waitUntil([page] { return !page->isLoading(); }));
        return page;
    }
    template <typename T> void run(QCoro::Task<T> task) {
        auto probe = testsupport::probe(std::move(task));
        // A failed ASSERT ends only this helper, not the test that called it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    }
    // A plain insert that goes past the page and its notifiers, for setting up rows as if they had
    // been stored earlier.
    void put(const QString& mode, const QString& package, std::int64_t flags) {
        run(container.read(dbProvider)->customStatement(
            u"INSERT INTO app_proxy_entries (mode, pkg_name, flags) VALUES (?, ?, ?)"_s, {mode, package, flags}));
    }
    // Asks the database itself and not the page's model, so it counts the rows of both modes.
    int rowCount() {
        auto probe = testsupport::probe(container.read(dbProvider)->read([](SqlConnection& connection) {
            int count = 0;
            connection.select(u"SELECT COUNT(*) FROM app_proxy_entries"_s, {}, [&](const SqlRow& row) {
                count = int(row.integer(0));
            });
            return count;
        }));
        EXPECT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
        // A read that yields no value gives -1, which matches no count a test expects.
        return probe->value.value_or(-1);
    }
    // Fires a menu action by its object name without opening the menu, so no popup has to be shown
    // or closed.
    void trigger(AppListPage* page, const char* name) {
        auto* action = page->optionsMenu()->findChild<QAction*>(QString::fromLatin1(name));
        if (!action) {
            for (auto* sub : page->optionsMenu()->findChildren<QMenu*>())
                action = action ? action : sub->findChild<QAction*>(QString::fromLatin1(name));
        }
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    // Saves four pictures: two themes at two widths. At width 500 in the dark theme, for example,
    // app_list_empty becomes app_list_empty_dark_narrow, since 500 is below 600.
    void pictures(const QString& name) {
        for (const bool dark : {false, true}) {
            testsupport::applyTestTheme(dark);
            for (const int width : {1000, 500}) {
                window->resize(width, 800);
                // The new size has to pass through the event loop before the picture shows the new
                // layout.
                QCoreApplication::processEvents();
                testsupport::saveScreenshot(window.get(), name + (dark ? u"_dark"_s : u"_light"_s) +
                                                              (width < 600 ? u"_narrow"_s : u"_wide"_s));
            }
        }
        // The theme and the size are put back, so later steps meet the same window as before the
        // pictures.
        testsupport::applyTestTheme(false);
        window->resize(720, 800);
    }

    // The members below are handles into these fakes, and the container is built from their
    // overrides and clock. The fakes must therefore come first and be destroyed last.
    perapptest::Fakes fakes;
    std::shared_ptr<perapptest::FakeApps> apps = fakes.apps;
    std::shared_ptr<perapptest::FakeClipboard> clipboard = fakes.clipboard;
    perapptest::Toasts& toasts = fakes.toasts;
    platform::ProviderContainer container{fakes.overrides(), fakes.clock};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    DialogHost* host = nullptr;
};

TEST_F(AppListPageTest, withoutInstalledAppsTheMenuStillWorksOnTheStoredChoices) {
    put(u"exclude"_s, u"stored.app"_s, 6);
    AppListPage* page = open();
    EXPECT_EQ(page->title(), u"App-based routing"_s) << "per-app routing is off";
    EXPECT_EQ(page->model()->rowCount(), 0);
    EXPECT_FALSE(page->restoreChip()->isVisibleTo(page));
    EXPECT_FALSE(page->shareBar()->isVisibleTo(page));
    // The page says why nothing is listed, and what it still does.
    EXPECT_TRUE(page->noAppsNote()->isVisibleTo(page));
    EXPECT_TRUE(page->noAppsNote()->text().contains(u"does not list"_s));
    pictures(u"app_list_empty"_s);
    // The layout direction belongs to the whole application, so it is turned back below; otherwise
    // the later tests would run mirrored.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    testsupport::saveScreenshot(window.get(), u"app_list_empty_rtl_light_wide"_s);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);

    // Turning the preference on changes the title from the general one to the one of the mode in
    // force.
    run(container.notifier(Preferences::perAppProxyEnabled).update(true));
    EXPECT_EQ(page->title(), u"Bypassed apps"_s);

    trigger(page, "exportClipboard");
    ASSERT_TRUE(testsupport::waitUntil([&] { return clipboard->content.has_value(); }));
    EXPECT_TRUE(clipboard->content->contains(u"stored.app"_s));

    // The backup marks an app under include, while the stored row is under exclude, so the import
    // adds a row and replaces none.
    clipboard->content = u"{\"include\": {\"selected\": [\"from.backup\"]}}"_s;
    trigger(page, "importClipboard");
    ASSERT_TRUE(testsupport::waitUntil([&] { return host->openViews().size() == 1; }));
    host->openViews().last()->reject();
    // Gives an import that started in spite of the refusal a chance to run before the rows are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(rowCount(), 1) << "a declined confirmation imports nothing";
    trigger(page, "importClipboard");
    ASSERT_TRUE(testsupport::waitUntil([&] { return host->openViews().size() == 1; }));
    host->openViews().last()->findChild<QPushButton*>(u"yes"_s)->click();
    // The toast tells that the import has ended; a count taken right after the click could come
    // too early.
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.saw(u"Imported"_s); }));
    EXPECT_EQ(rowCount(), 2) << "the auto row stays, the backup's mark joins it";

    trigger(page, "clearAll");
    // Each poll runs a new count. One row is under exclude and the other came from the include
    // list, so clearing a single mode goes from 2 rows to 1.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowCount() == 1; })) << "only the mode in force is cleared";
}

TEST_F(AppListPageTest, listedAppsToggleSearchRestoreAndShare) {
    // The order given here is not the order shown. Chrome is second here but has no stored row,
    // and the page lists it last, at index 3.
    apps->apps = {{u"org.mozilla.firefox"_s, u"Firefox"_s, {}},
                  {u"com.google.chrome"_s, u"Google Chrome"_s, {}},
                  {u"org.auto.one"_s, u"Auto One"_s, {}},
                  {u"org.auto.two"_s, u"Auto Two"_s, {}}};
    // Both auto apps get the same stored flags, and they are the two picks that the restore chip
    // counts below.
    put(u"exclude"_s, u"org.auto.one"_s, 6);
    put(u"exclude"_s, u"org.auto.two"_s, 6);
    put(u"exclude"_s, u"org.mozilla.firefox"_s, 1);
    run(container.notifier(Preferences::perAppProxyEnabled).update(true));
    run(container.notifier(Preferences::autoAppsSelectionRegion).update(Region::ir));
    AppListPage* page = open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->rowCount() == 4; }));
    EXPECT_EQ(page->model()->index(0).data(AppListModel::PackageRole).toString(), u"org.mozilla.firefox"_s);
    EXPECT_EQ(page->model()->index(0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_TRUE(page->restoreChip()->isVisibleTo(page));
    EXPECT_EQ(page->restoreChip()->text(), u"Restore 2 auto picks"_s);
    EXPECT_TRUE(page->shareBar()->isVisibleTo(page));
    EXPECT_FALSE(page->noAppsNote()->isVisibleTo(page)) << "applications are listed";
    pictures(u"app_list_listed"_s);

    page->setSearching(true);
    // The search ignores case: the capitals match Google Chrome and none of the other three.
    page->setSearchText(u"CHROME"_s);
    EXPECT_EQ(page->model()->rowCount(), 1);
    // Leaving the search brings all four rows back, although the text was not cleared by hand.
    page->setSearching(false);
    EXPECT_EQ(page->model()->rowCount(), 4);

    // A single toggle keeps the order under the pointer.
    const QModelIndex chrome = page->model()->index(3);
    ASSERT_EQ(chrome.data(AppListModel::PackageRole).toString(), u"com.google.chrome"_s);
    // An item view takes its mouse events on the viewport, and the row's rectangle is in viewport
    // coordinates too.
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->list()->visualRect(chrome).center());
    // The index is asked for anew at each poll, because one taken earlier may no longer be valid
    // once the model has changed.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return page->model()->index(3).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked; }));
    EXPECT_EQ(page->model()->index(3).data(AppListModel::PackageRole).toString(), u"com.google.chrome"_s);

    page->restoreChip()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return toasts.saw(u"2 auto picks restored"_s); }));
    // The toast and the chip are awaited separately, since the chip may follow the changed rows a
    // moment later.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->restoreChip()->isVisibleTo(page); }));
    ASSERT_TRUE(toasts.lastAction.has_value());
    // Runs the action of the latest toast, as a press on its button would.
    toasts.lastAction->onPressed();
    // Both the visibility and the number are checked, so a chip that came back with one pick would
    // not pass.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return page->restoreChip()->isVisibleTo(page) && page->restoreChip()->text() == u"Restore 2 auto picks"_s;
    })) << "Undo removes both picks again";

    page->shareBar()->findChild<QPushButton*>(u"share"_s)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !host->openViews().isEmpty(); }));
    auto* sheet = qobject_cast<AppListShareModal*>(host->openViews().last());
    ASSERT_NE(sheet, nullptr);
    // Firefox was marked from the start and Chrome by the click, which makes the two added. The
    // two auto picks, taken out again by the undo, are the two removed.
    EXPECT_EQ(sheet->findChildren<QWidget*>(u"shareRow"_s).size(), 4) << "two added, two removed";
    testsupport::saveScreenshot(window.get(), u"app_list_share_sheet"_s);
    testsupport::saveScreenshot(sheet, u"app_list_share_sheet_only"_s);
    // The sheet is closed before the test ends, so the window is not torn down with a dialog still
    // open.
    sheet->reject();
}

} // namespace
