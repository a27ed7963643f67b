// The profile screens built offscreen against fakes: the page and its model, the add sheet with its faces, the
// dialogs, and pictures of each (light and dark, wide and narrow) when QUILLMARSH_SCREENSHOTS is set.

#include "core/preferences/preferences.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/setting_dialogs.h"
#include "features/common/widget/pref_tile.h"
#include "core/theme/app_theme.h"
#include "features/common/widget/qr_code_dialog.h"
#include "async/detached.h"
#include "features/profile/add/add_profile_manual.h"
#include "features/profile/add/add_profile_modal.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "features/profile/notifier/profile_notifier.h"
#include "features/profile/overview/profile_tile.h"
#include "features/profile/overview/profiles_model.h"
#include "features/common/widget/shared_views.h"
#include "features/profile/overview/profiles_page.h"
#include "features/profile/widget/download_failure_dialog.h"
#include "features/profile/widget/remove_inactive_profiles_dialog.h"
#include "motion_table.h"
#include "profiles_ui_fixture.h"
#include "screenshots.h"

#include <QApplication>
#include <functional>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

using namespace profiles_ui_test;
using namespace std::chrono_literals;

namespace {

// Into <build>/tests/app/screenshots when QUILLMARSH_SCREENSHOTS is set, as the other screen suites do.
void save(QWidget* widget, const QString& name) {
    // An unset or empty variable ends the call before anything is created on disk, so tests that
    // take pictures along the way still run all their expectations in a plain run.
    if (qEnvironmentVariableIsEmpty("QUILLMARSH_SCREENSHOTS"))
        return;
    const QString dir = QStringLiteral(PROFILES_UI_SCREENSHOT_DIR);
    // mkpath also creates missing parent directories and succeeds when the directory is already
    // there, so each picture can call it again.
    QDir().mkpath(dir);
    // grab() renders the widget into a pixmap by itself, and a write that fails is reported under
    // the picture's name without stopping the test.
    EXPECT_TRUE(widget->grab().save(dir + u"/"_s + name + u".png"_s)) << name.toStdString();
}

// Twenty profiles as a user collects them: subscriptions with usage, an expired one, one out of traffic, local
// configurations, a pinned one and the active one.
std::vector<ProfileEntity> twenty() {
    // The list index fixes what each row is, and tests rely on it: row 5 is a plain subscription
    // with id p05, row 4 a local configuration with id p04. Changing the order or the special rows
    // here changes what those tests exercise.
    std::vector<ProfileEntity> list;
    // The LL suffix keeps the products in 64 bits; 50 * gib would not fit in a 32-bit int.
    const qint64 gib = 1024LL * 1024 * 1024;
    for (int i = 0; i < 20; ++i) {
        // The number is padded to two digits, giving p00 to p19, so ids have one length and sort
        // in the same order as the rows.
        const QString id = u"p%1"_s.arg(i, 2, 10, QChar(u'0'));
        // Rows 4, 9, 14 and 19 become local and skip everything below, so the special cases
        // further down have to use other indexes.
        if (i % 5 == 4) {
            LocalProfileEntity p = local(id);
            p.name = u"Office config %1"_s.arg(i);
            list.emplace_back(p);
            continue;
        }
        // Usage grows with the index: row 5 gets 1.25 GiB and 5 GiB out of 50 GiB, and expires 3 +
        // 45 = 48 days after start. The overrides below then replace single values of this regular
        // pattern.
        RemoteProfileEntity p = remote(id, SubscriptionInfo{gib * i / 4, gib * i, 50 * gib, start.addDays(3 + i * 9)});
        p.name = i == 1 ? u"Provider with a rather long subscription name that needs two lines to be shown"_s
                        : u"Subscription %1"_s.arg(i);
        if (i == 0)
            p.active = true;
        if (i == 2)
            p.pinned = true;
        // The expiry is counted from the fixture's start rather than from the real date, so this
        // row is two days past its end on whatever day the test runs.
        if (i == 3)
            p.subInfo->expire = start.addDays(-2);
        // The download count alone now equals the 50 GiB total, and the other usage figure of 1.5
        // GiB comes on top, so the row is over its limit.
        if (i == 6)
            p.subInfo->download = 50 * gib;
        // A subscription without any usage information is a case of its own: the tile has no
        // figures to draw from.
        if (i == 7)
            p.subInfo.reset();
        // This is the largest signed 64-bit value, so code that adds to the total or multiplies it
        // would overflow on this row.
        if (i == 8)
            p.subInfo->total = 0x7fffffffffffffffLL;
        list.emplace_back(p);
    }
    return list;
}

// Dialogs are windows of their own: they take the application's palette, as in the running program.
class ApplicationPalette {
public:
    // The theme is set for as long as the object lives. Declare it before the widgets of a scope:
    // locals are destroyed in reverse order, so the widgets are gone before the palette changes
    // back.
    explicit ApplicationPalette(bool dark) { testsupport::applyTestTheme(dark); }
    // The light theme returns on every way out of the scope, including the early return of a
    // failed ASSERT, so a dark pass doesn't colour the tests after it.
    ~ApplicationPalette() { testsupport::applyTestTheme(false); }
};

// Each test gets a window and a DialogHost that opens views through the builders in views(). The
// add sheet is the real widget, while a confirmation is replaced by a dialog that records its
// texts and answers yes, so flows that ask first run through without a click.
class ProfilesScreens : public ProfilesUiFixture {
protected:
    void SetUp() override {
        // The base class goes first because the host below is built on the inherited container.
        ProfilesUiFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(868, 668);
        host = new DialogHost(*container, views(), window.get());
    }
    void TearDown() override {
        // The window and the widgets in it hold references into the container, so they are
        // destroyed before the base class tears down. The host pointer must not be used after
        // this.
        window.reset();
        ProfilesUiFixture::TearDown();
    }
    // Builders are registered by the type of their arguments. They capture this, so they may only
    // run while the fixture is alive.
    DialogViews views() {
        DialogViews v;
        v.add<AddProfileModalArgs>([this](const AddProfileModalArgs& args, QWidget* w) -> QDialog* {
            return new AddProfileModal(args, *container, w);
        });
        v.add<ConfirmationDialogArgs>([this](const ConfirmationDialogArgs& args, QWidget* w) -> QDialog* {
            // Message and button text are recorded when the dialog is built, before the answer, so
            // a test can wait for either list to fill and then check the wording.
            confirmations << args.message;
            // A request without its own button text adds an empty string, which keeps this list in
            // step with confirmations.
            positives << args.positiveBtnTxt.value_or(QString());
            auto* dialog = new QDialog(w);
            // The answer waits for the next turn of the event loop, so the builder has returned
            // the dialog before it closes. With the dialog as context object, the timer is dropped
            // if the dialog is destroyed first.
            QTimer::singleShot(0, dialog, [dialog] { dialog_result::closeWith(dialog, true); });
            return dialog;
        });
        return v;
    }
    // Gives the view opened last, or null when nothing is open or the last view is of another
    // type. That makes it usable as a polling condition while a sheet is still on its way.
    template <typename D> D* topView() {
        const auto open = host->openViews();
        return open.isEmpty() ? nullptr : qobject_cast<D*>(open.last());
    }

    std::unique_ptr<QWidget> window;
    // Not owned through this pointer: the fixture hands the host its window and never deletes it
    // directly.
    DialogHost* host = nullptr;
    QStringList confirmations;
    QStringList positives;
};

TEST_F(ProfilesScreens, ThePageShowsTheListAndChangesOneRowPerUpdate) {
    repository->lists.add(StoreList(twenty()));
    auto* page = new ProfilesPage(*container, window.get());
    page->resize(868, 668);
    window->show();
    // The list reaches the model through the event loop. This is an ASSERT because the code below
    // indexes rows that would not exist in a shorter list.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->rowCount() == 20; }));

    // The spies are attached after the first fill, so the signals of loading the twenty rows are
    // not counted.
    QSignalSpy changed(page->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(page->model(), &QAbstractItemModel::modelReset);
    QSignalSpy moved(page->model(), &QAbstractItemModel::layoutChanged);
    auto next = twenty();
    next[5] = next[5].copyWith({.name = u"Renamed"_s});
    repository->lists.add(StoreList(next));
    // Checked right after the add with no event processing in between, so the model has to apply a
    // new list synchronously; a deferred update would leave the count at 0.
    ASSERT_EQ(changed.size(), 1);
    // The first argument of dataChanged is the top left index, which names the changed row.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 5);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(moved.size(), 0);

    // A renamed row that the sort moves is one row move plus its new data; a selection follows it.
    QSignalSpy rowMoves(page->model(), &QAbstractItemModel::rowsMoved);
    auto* list = page->findChild<ProfilesListView*>();
    ASSERT_NE(list, nullptr);
    // Row 5 is made current before the move, so that the check further down can tell whether the
    // view's index travels with the profile or stays at its old position.
    list->setCurrentIndex(page->model()->index(5));
    changed.clear();
    // The renamed profile is held in a value of its own, because the erase on the next line
    // removes the element it was made from.
    const ProfileEntity renamed = next[5].copyWith({.name = u"Aaa first by name"_s});
    next.erase(next.begin() + 5);
    next.insert(next.begin() + 1, renamed);
    repository->lists.add(StoreList(next));
    ASSERT_EQ(rowMoves.size(), 1);
    // The arguments of rowsMoved are source parent, first row, last row, destination parent and
    // destination row, so index 1 is where the row was and index 4 is where it went.
    EXPECT_EQ(rowMoves[0][1].toInt(), 5);
    EXPECT_EQ(rowMoves[0][4].toInt(), 1);
    ASSERT_EQ(changed.size(), 1);
    // The data change names row 1, the new position, so it has to be sent after the move; sent
    // earlier it would have named row 5.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(moved.size(), 0);
    EXPECT_EQ(reset.size(), 0);

    // Removing one and adding one keeps the others' rows; the new one is moved into place.
    QSignalSpy removed(page->model(), &QAbstractItemModel::rowsRemoved);
    // The list stays at twenty: the row at index 3, which is p02 after the move above, goes out
    // and a new profile comes in at the front.
    next.erase(next.begin() + 3);
    next.insert(next.begin(), ProfileEntity(remote(u"new"_s)));
    repository->lists.add(StoreList(next));
    EXPECT_EQ(removed.size(), 1);
    // The count includes the move from the rename step, so one more was added: the new row going
    // to its place.
    EXPECT_EQ(rowMoves.size(), 2);
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(page->model()->at(row).id(), next[static_cast<std::size_t>(row)].id());

    // A new order that no single move makes is one layout change.
    std::swap(next[2], next[10]);
    // Rows 2 and 10 trade places while those between them stay, which would take two moves. The
    // move count below therefore stays at 2 and the layout change carries the new order.
    repository->lists.add(StoreList(next));
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(rowMoves.size(), 2);
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(page->model()->at(row).id(), next[static_cast<std::size_t>(row)].id());

    // A failing stream shows its short text in place of the list, under the error icon.
    repository->lists.add(StoreList(std::unexpected(ProfileFailure::notFound())));
    auto* error = page->findChild<ErrorBodyPlaceholder*>(u"errorPlaceholder"_s);
    ASSERT_TRUE(error);
    ASSERT_TRUE(testsupport::waitUntil([&] { return error->isVisible(); }));
    // Only the presence of a text is checked here, so rewording the message doesn't break the
    // test.
    EXPECT_FALSE(error->message().isEmpty());
    // Adding a profile must stay possible when the list can't be read.
    EXPECT_TRUE(page->findChild<QPushButton*>(u"addProfile"_s)->isEnabled());
}

// A change that keeps a row's height only repaints it; one that makes it taller moves the rows below.
TEST_F(ProfilesScreens, ARowThatGrowsMovesTheRowsBelowIt) {
    repository->lists.add(StoreList(twenty()));
    auto* page = new ProfilesPage(*container, window.get());
    page->resize(868, 668);
    window->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->rowCount() == 20; }));
    auto* list = page->findChild<ProfilesListView*>();
    ASSERT_NE(list, nullptr);
    // Both rectangles are taken before any change and serve as the reference for the same-height
    // rename and for the growing one.
    const QRect row5 = list->visualRect(page->model()->index(5));
    const QRect row6 = list->visualRect(page->model()->index(6));

    auto next = twenty();
    next[5] = next[5].copyWith({.name = u"Renamed"_s});
    repository->lists.add(StoreList(next));
    // Layout work may be queued, so it gets its chance to run first; otherwise the two comparisons
    // could pass merely because nothing had been laid out yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(list->visualRect(page->model()->index(5)), row5);
    EXPECT_EQ(list->visualRect(page->model()->index(6)), row6);

    next[5] = next[5].copyWith(
        {.name = u"A subscription renamed to something long enough to need a second line on the tile, "
                 u"even on a window as wide as this one, where a name has the whole width to itself"_s});
    repository->lists.add(StoreList(next));
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->visualRect(page->model()->index(5)).height() > row5.height(); }));
    // QRect::bottom() is top + height - 1, so adjoining rows differ by one: a row at 100 with a
    // height of 60 has its bottom at 159, and the next one starts at 160. An overlap or a gap
    // would both fail here.
    EXPECT_EQ(list->visualRect(page->model()->index(6)).top(), list->visualRect(page->model()->index(5)).bottom() + 1);
}

TEST_F(ProfilesScreens, UpdateStatesShowOnTheirTileAndFade) {
    repository->lists.add(StoreList(twenty()));
    auto* page = new ProfilesPage(*container, window.get());
    window->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->rowCount() == 20; }));
    const QString id = u"p05"_s;
    // The gate keeps the update pending until the test offers a value, so the updating state lasts
    // long enough to be examined.
    repository->gate = std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
    auto& updater = container->notifier(updateProfileNotifierProvider(id));
    // Row 5 is one of the remote rows, which the dereference of remote() needs; row 4 or 9 would
    // be a local configuration.
    auto updating = testsupport::probe(updater.updateProfile(*page->model()->at(5).remote()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->update(id) == TileUpdate::updating; }));
    // The sync mark turns while the list is shown, and stands still with animations reduced or the list hidden.
    auto* list = page->findChild<ProfilesListView*>();
    EXPECT_TRUE(list->spinning());
    testsupport::probe(container->notifier(Preferences::reduceAnimations).update(true));
    EXPECT_FALSE(list->spinning());
    testsupport::probe(container->notifier(Preferences::reduceAnimations).update(false));
    EXPECT_TRUE(list->spinning());
    window->hide();
    EXPECT_FALSE(list->spinning());
    window->show();
    EXPECT_TRUE(list->spinning());
    // Opening the gate lets the pending update finish, and the tile goes from updating to updated.
    repository->gate->offer(platform::unit);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->update(id) == TileUpdate::updated; }));
    EXPECT_FALSE(list->spinning());
    // The finished mark goes away by the injected clock, so the two seconds pass at once and the
    // test doesn't really wait.
    clock.advance(2s);
    EXPECT_EQ(page->model()->update(id), TileUpdate::none);
}

// A long list follows the update states of the rows a user can see, not of every profile: a profile far below
// has no update notifier until its row comes into view, and then shows that it is updating.
TEST_F(ProfilesScreens, OnlyRowsOnScreenFollowTheirUpdates) {
    std::vector<ProfileEntity> many;
    // Three padded digits give s000 to s399. Four hundred rows are far more than a page 668 pixels
    // high can show, so the last one starts well out of view.
    for (int i = 0; i < 400; ++i)
        many.emplace_back(remote(u"s%1"_s.arg(i, 3, 10, QChar(u'0'))));
    repository->lists.add(StoreList(many));
    auto* page = new ProfilesPage(*container, window.get());
    page->resize(868, 668);
    window->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->rowCount() == 400; }));
    const QString last = u"s399"_s;
    // The first row's notifier is awaited before the last row's absence is checked. Without this,
    // the check could pass only because the page had not begun to follow any row.
    ASSERT_TRUE(testsupport::waitUntil([&] { return container->exists(updateProfileNotifierProvider(u"s000"_s)); }));
    EXPECT_FALSE(container->exists(updateProfileNotifierProvider(last)));

    repository->gate = std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
    // Asking the container for the notifier creates it, so exists() says nothing about the last
    // row from here on; the checks below look at the state the model shows instead.
    auto& updater = container->notifier(updateProfileNotifierProvider(last));
    auto updating = testsupport::probe(updater.updateProfile(*page->model()->at(399).remote()));
    // The update is already running when the row scrolls into view, so the model has to pick up a
    // state that was set earlier, not only later changes.
    page->list()->scrollToBottom();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->update(last) == TileUpdate::updating; }));
    repository->gate->offer(platform::unit);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->update(last) == TileUpdate::updated; }));
}

// Deleting from the tile menu asks first, and the button that deletes says so.
TEST_F(ProfilesScreens, DeletingAProfileAsksWithADeleteButton) {
    repository->lists.add(StoreList(twenty()));
    auto* page = new ProfilesPage(*container, window.get());
    window->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->rowCount() == 20; }));
    page->openMenu(5, window->mapToGlobal(QPoint(40, 40)));
    QMenu* menu = nullptr;
    // The condition assigns menu as it polls, so the pointer is valid once the wait succeeds.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (menu = page->findChild<QMenu*>()) != nullptr; }));
    // The action is found by its object name, which doesn't depend on the words shown in the menu.
    auto* remove = menu->findChild<QAction*>(u"delete"_s);
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    // The confirmation's builder records the button text, so a filled list means that the question
    // was really asked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !positives.isEmpty(); }));
    EXPECT_EQ(positives, QStringList{u"Delete"_s});
}

TEST_F(ProfilesScreens, ASecondTapWhileSelectingDoesNothing) {
    repository->lists.add(StoreList(twenty()));
    auto* page = new ProfilesPage(*container, window.get());
    window->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->rowCount() == 20; }));
    // With this gate closed the first activation stays under way, which is the state in which a
    // second tap must be ignored.
    repository->activateGate = std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
    page->select(4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !repository->activated.isEmpty(); }));
    page->select(4);
    // Queued work runs before the check, so a second activation that was wrongly started would
    // have been recorded by now.
    testsupport::drainEvents();
    EXPECT_EQ(repository->activated, QStringList{u"p04"_s});
    // Once written, the tile takes taps again.
    repository->activateGate->offer(platform::unit);
    // The page has to learn that the activation ended before the next tap; tapping at once could
    // still count as a tap during the first one.
    testsupport::drainEvents();
    page->select(4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return repository->activated.size() == 2; }));
}

TEST_F(ProfilesScreens, PicturesOfThePage) {
    repository->lists.add(StoreList(twenty()));
    for (const bool dark : {false, true}) {
        for (const int width : {868, 420}) {
            // Declared before the frame, so the frame and its page are destroyed while the palette
            // is still in force.
            const ApplicationPalette themed(dark);
            QWidget frame;
            frame.setAutoFillBackground(true);
            frame.resize(width, 668);
            auto* page = new ProfilesPage(*container, &frame);
            page->resize(frame.size());
            frame.show();
            ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->rowCount() == 20; }));
            container->notifier(updateProfileNotifierProvider(u"p05"_s));
            // The states are put straight into the model, so failed and updated tiles appear in
            // one picture without running any update.
            page->model()->setUpdate(u"p05"_s, TileUpdate::failed);
            page->model()->setUpdate(u"p06"_s, TileUpdate::updated);
            // A full switch time passes on the clock, so the tiles are drawn at the end of their
            // change rather than somewhere within it.
            clock.advance(std::chrono::milliseconds(profile_tile::switchMs));
            testsupport::readyForPicture(&frame);
            // The name is built from theme and width: dark at 420 pixels gives
            // profiles-page-dark-narrow. The 600 only separates the two widths used here.
            save(&frame, u"profiles-page-%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s,
                                                      width < 600 ? u"narrow"_s : u"wide"_s));
        }
    }
}

// Tiles half way through their switch: one from the menu to the sync mark, one from the sync mark to the check; light
// and dark, 1000 and 500 px, and right to left.
TEST_F(ProfilesScreens, PicturesOfTilesSwitching) {
    // Apart from waiting for the list, this test has nothing to check, so without pictures it is
    // reported as skipped rather than passed.
    if (qEnvironmentVariableIsEmpty("QUILLMARSH_SCREENSHOTS"))
        GTEST_SKIP() << "QUILLMARSH_SCREENSHOTS is not set";
    repository->lists.add(StoreList(twenty()));
    for (const testsupport::Shot& shot : testsupport::usualShots()) {
        const ApplicationPalette themed(shot.dark);
        // The direction belongs to the whole application and is set before the widgets are built,
        // so they are laid out in it from the start.
        QGuiApplication::setLayoutDirection(shot.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QWidget frame;
        frame.setAutoFillBackground(true);
        frame.resize(shot.width, 668);
        auto* page = new ProfilesPage(*container, &frame);
        page->resize(frame.size());
        frame.show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return page->model()->rowCount() == 20; }));
        page->model()->setUpdate(u"p06"_s, TileUpdate::updating);
        // Tile p06 first completes its switch to the sync mark, with 100 ms to spare, so that its
        // next change starts from a settled mark.
        clock.advance(std::chrono::milliseconds(profile_tile::switchMs + 100));
        page->model()->setUpdate(u"p05"_s, TileUpdate::updating);
        page->model()->setUpdate(u"p06"_s, TileUpdate::updated);
        // Both changes began at the same clock time, so a third of the switch time later both
        // tiles are caught under way.
        clock.advance(std::chrono::milliseconds(profile_tile::switchMs / 3));
        // The event loop runs briefly so that repaints queued by the clock are done before the
        // picture is taken.
        QTest::qWait(20);
        save(&frame, shot.name(u"profiles-switching"_s));
    }
    // The direction would otherwise carry over into the tests that run later in the same process.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(ProfilesScreens, AnImportLinkIsConfirmedThenAddedFromTheSheet) {
    window->show();
    // The call is started without being awaited, so the test can go on to watch the sheet, the
    // confirmation and the upsert while it runs.
    platform::startDetached(
        container->notifier(bottomSheetsNotifierProvider).showAddProfile(u"korvane://import/https://example.com/s#Gift"_s, true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return topView<AddProfileModal>() != nullptr; }));
    // The link led to exactly one question. The fixture's confirmation answers yes by itself,
    // which is what lets the add go on.
    ASSERT_EQ(confirmations.size(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !repository->upserts.empty(); }));
    // What is stored is the inner address alone: the import prefix in front and the #Gift fragment
    // behind it are both taken off.
    EXPECT_EQ(repository->upserts[0].first, u"https://example.com/s"_s);
    // The add succeeded: the sheet closes itself and says so.
    ASSERT_TRUE(testsupport::waitUntil([&] { return host->openViews().isEmpty(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !toastTexts().isEmpty(); }));
    EXPECT_EQ(toastTexts(), QStringList{u"Profile saved"_s});
}

TEST_F(ProfilesScreens, TheSheetsFacesAndTheManualForm) {
    // Both passes share one container and one repository, so the end of the loop has to put back
    // whatever the first pass changed.
    for (const bool dark : {false, true}) {
        const ApplicationPalette themed(dark);
        window->show();
        platform::startDetached(container->notifier(bottomSheetsNotifierProvider).showAddProfile());
        ASSERT_TRUE(testsupport::waitUntil([&] { return topView<AddProfileModal>() != nullptr; }));
        auto* sheet = topView<AddProfileModal>();
        EXPECT_EQ(sheet->height(), 352);
        EXPECT_GE(sheet->findChild<QAbstractButton*>(u"add_from_clipboard_button"_s)->height(), 268);
        const QString tone = dark ? u"dark"_s : u"light"_s;
        save(sheet, u"add-sheet-options-"_s + tone);

        QTest::mouseClick(sheet->findChild<QAbstractButton*>(u"add_manually_button"_s), Qt::LeftButton);
        auto* manual = sheet->findChild<AddProfileManual*>();
        ASSERT_TRUE(testsupport::waitUntil([&] { return manual->isVisible(); }));
        // Every field invalid: both messages, nothing added.
        manual->findChild<QLineEdit*>(u"url"_s)->setText(u"plain text"_s);
        // The name is still empty and the address isn't a URL, so one click has to raise both
        // messages.
        QTest::mouseClick(manual->findChild<QPushButton*>(u"add"_s), Qt::LeftButton);
        EXPECT_TRUE(manual->findChild<QLabel*>(u"nameError"_s)->isVisible());
        EXPECT_EQ(manual->findChild<QLabel*>(u"urlError"_s)->text(), u"Invalid URL"_s);
        EXPECT_TRUE(repository->upserts.empty());
        manual->findChild<QSlider*>(u"interval"_s)->setValue(24);
        // The slider counts hours: 24 is shown as one day. The expected text ends in a space, and
        // the comparison is exact.
        EXPECT_EQ(manual->findChild<QLabel*>(u"intervalValue"_s)->text(), u"1 day "_s);
        save(sheet, u"add-sheet-manual-"_s + tone);

        // The name and the address are typed with spaces around them; the checks on the recorded
        // upsert below expect "Home" and the bare address, so the form has to trim both.
        manual->findChild<QLineEdit*>(u"name"_s)->setText(u"  Home  "_s);
        manual->findChild<QLineEdit*>(u"url"_s)->setText(u" https://example.com/m "_s);
        manual->findChild<QSlider*>(u"interval"_s)->setValue(12);
        // The upsert stays pending behind this gate, which keeps the loading face open for the
        // checks and the picture.
        repository->gate = std::make_shared<platform::detail::FirstSettled<platform::Unit>>();
        // The repository reports a retry before the upsert goes on. The notice carries 2 and 2, so
        // the sheet says that attempt 2 of 2 is running and that attempt 1, the one before it,
        // failed.
        repository->beforeUpsert = [](const UpsertRemoteOptions& options) {
            options.onRetry(
                DownloadRetryNotice{ProfileDownloadFailure(DownloadProblem::timeout, std::nullopt, {}), 2, 2});
        };
        QTest::mouseClick(manual->findChild<QPushButton*>(u"add"_s), Qt::LeftButton);
        auto* retry = sheet->findChild<QLabel*>(u"retryNext"_s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return retry->isVisible(); }));
        EXPECT_EQ(retry->text(), u"Trying again (2 of 2)…"_s);
        EXPECT_EQ(sheet->findChild<QLabel*>(u"retryFailed"_s)->text(),
                  u"Attempt 1 didn’t work: The server didn’t answer"_s);
        save(sheet, u"add-sheet-loading-"_s + tone);
        // The upsert is recorded while the gate is still closed, so its arguments can be checked
        // before the add completes.
        ASSERT_EQ(repository->upserts.size(), 1u);
        EXPECT_EQ(repository->upserts[0].first, u"https://example.com/m"_s);
        EXPECT_EQ(repository->upserts[0].second.userOverride->name, u"Home"_s);
        EXPECT_EQ(repository->upserts[0].second.userOverride->updateInterval, 12);
        repository->gate->offer(platform::unit);
        ASSERT_TRUE(testsupport::waitUntil([&] { return host->openViews().isEmpty(); }));
        // The second pass again expects no upsert after the invalid form and exactly one after the
        // valid one, so the record has to start empty.
        repository->upserts.clear();
        repository->beforeUpsert = {};
        repository->gate.reset();
        // The page notifier lives in the container and outlasts the closed sheet. Without this,
        // the next sheet could open on the face the last one left instead of the options.
        container->notifier(addProfilePageNotifierProvider).goOptions();
    }
}

// A detail with a long unbroken address wraps inside the card: the dialog keeps its width, the headline and the
// path stay in view and OK stays reachable. Pictures light and dark, left to right and right to left.
TEST_F(ProfilesScreens, LongTechnicalDetailsWrapInsideTheFailureDialog) {
    // The 240 repeated letters offer no place for an ordinary line break between words, so the
    // text only fits if it may also break inside a word.
    const QString url = u"https://subscriptions.example.net/api/v1/client/subscribe?token="_s + QString(u'x').repeated(240);
    for (const bool rtl : {false, true}) {
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        for (const bool dark : {false, true}) {
            const ApplicationPalette themed(dark);
            DownloadFailureDialog failure({ProfileDownloadFailure(DownloadProblem::dns, std::nullopt, url),
                                           u"Failed to update profile"_s},
                                          *container, window.get());
            failure.show();
            failure.toggleDetails();
            // The injected clock moves past the opening of the details, so the widths below are
            // measured on the fully opened card.
            clock.advance(200ms);
            QCoreApplication::processEvents();
            auto* scroll = failure.findChild<QScrollArea*>();
            ASSERT_NE(scroll, nullptr);
            // The viewport is the visible part without the scroll bar; content wider than this
            // would need sideways scrolling.
            const int viewport = scroll->viewport()->width();
            EXPECT_EQ(failure.width(), 420);
            EXPECT_LE(scroll->widget()->width(), viewport);
            // Mended: the texts scrolled under the round badge; the scrolling part starts below it.
            EXPECT_GE(scroll->mapTo(&failure, QPoint(0, 0)).y(), 16 + 96);
            for (const char* name : {"problemTitle", "path", "details", "ok"}) {
                auto* part = failure.findChild<QWidget*>(QString::fromLatin1(name));
                ASSERT_NE(part, nullptr) << name;
                // Positions are taken relative to the viewport and only left and right are
                // compared, since content reaching above or below it can still be scrolled to.
                const QRect inViewport(part->mapTo(scroll->viewport(), QPoint(0, 0)), part->size());
                EXPECT_GE(inViewport.left(), 0) << name;
                EXPECT_LE(inViewport.right(), viewport) << name;
            }
            save(&failure, u"download-failure-long-details-%1-%2"_s.arg(rtl ? u"rtl"_s : u"ltr"_s,
                                                                         dark ? u"dark"_s : u"light"_s));
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// The motions of the profile screens on the injected clock, one row each: the value at the start, in the middle
// (under way) and at the end of its time; with animations reduced the way back is a jump.
TEST_F(ProfilesScreens, MotionsMoveOnTheClock) {
    using testsupport::Motion;
    // Each call builds a fresh dialog with its details closed. The shared pointer goes into the
    // motion's entry and keeps the dialog alive, while the lambdas use the raw pointer.
    const auto failure = [&] {
        auto dialog = std::make_shared<DownloadFailureDialog>(
            DownloadFailureDialogArgs{ProfileDownloadFailure(DownloadProblem::timeout, std::nullopt, u"read timed out"_s),
                                      u"Failed to update profile"_s},
            *container, window.get());
        dialog->show();
        return dialog;
    };
    std::vector<Motion> motions;
    {
        auto dialog = failure();
        auto* raw = dialog.get();
        // The flag is ignored because toggling simply reverses the current state. This works as
        // long as the dialog starts closed and the motion is driven there and back in turn.
        motions.push_back({"failure details open", dialog, 200ms, [raw](bool) { raw->toggleDetails(); },
                           [raw] { return raw->detailsOpening(); }});
    }
    {
        auto dialog = failure();
        auto* raw = dialog.get();
        // The turn is in degrees up to 180; dividing brings it onto the same 0 to 1 scale as the
        // other motions, so 90 degrees counts as 0.5.
        motions.push_back({"failure chevron turns", dialog, 200ms, [raw](bool) { raw->toggleDetails(); },
                           [raw] { return raw->chevronTurn() / 180; }});
    }
    {
        auto swap = std::make_shared<CopiedSwap>(*container, u"Link"_s, window.get());
        auto* raw = swap.get();
        motions.push_back({"copied swap", swap, 200ms, [raw](bool on) { raw->setCopied(on); }, [raw] { return raw->shown(); }});
    }
    {
        // The action area of a remote tile: the menu gives way to the sync mark, and back.
        repository->lists.add(StoreList(twenty()));
        // This page has no parent, so the shared pointer is its only owner.
        auto page = std::make_shared<ProfilesPage>(*container);
        page->resize(868, 668);
        page->show();
        EXPECT_TRUE(testsupport::waitUntil([&] { return page->model()->rowCount() == 20; }));
        auto* raw = page.get();
        auto* list = page->findChild<ProfilesListView*>();
        const QString id = u"p05"_s;
        motions.push_back({"tile action switch", page, std::chrono::milliseconds(profile_tile::switchMs),
                           [raw, id](bool on) { raw->model()->setUpdate(id, on ? TileUpdate::updating : TileUpdate::none); },
                           [raw, list, id] {
                               const double progress = list->actionSwitchOf(id).progress;
                               // The tile's progress runs from 0 to 1 in either direction, so the
                               // way back is turned round: a quarter of the way back reads 0.75,
                               // and the value falls to 0 as the menu returns.
                               return raw->model()->update(id) == TileUpdate::updating ? progress : 1 - progress;
                           }});
    }
    // The motions run only after all their widgets exist, and they share one clock, so advancing
    // it reaches every one of them.
    testsupport::expectMotions(motions, clock, *container);
}

// Both sort keys are in view at once, the current one with its direction under it.
TEST_F(ProfilesScreens, TheSortDialogShowsEveryChoice) {
    for (const bool dark : {false, true}) {
        const ApplicationPalette themed(dark);
        SortProfilesDialog sort(*container, window.get());
        sort.show();
        QCoreApplication::processEvents();
        const auto tiles = sort.findChildren<PrefTile*>();
        // An ASSERT, because the next line reads both tiles by index.
        ASSERT_EQ(tiles.size(), 2);
        // Only the current key has a subtitle, and either tile may be the current one, so the wait
        // accepts a text on either.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !tiles[0]->subtitle().isEmpty() || !tiles[1]->subtitle().isEmpty(); }));
        // The subtitle changes the height a tile needs, so the layout is brought up to date before
        // anything is measured.
        QCoreApplication::processEvents();
        for (PrefTile* tile : tiles) {
            // The tile's rectangle is converted to the dialog's coordinates, so that contains()
            // below detects a tile cut off at any edge.
            const QRect inDialog(tile->mapTo(&sort, QPoint(0, 0)), tile->size());
            EXPECT_TRUE(tile->isVisible()) << tile->objectName().toStdString();
            EXPECT_GE(tile->height(), tile->fontMetrics().height() + 16) << tile->objectName().toStdString();
            EXPECT_TRUE(sort.rect().contains(inDialog)) << tile->objectName().toStdString();
        }
        save(&sort, u"sort-profiles-"_s + (dark ? u"dark"_s : u"light"_s));
    }
}

TEST_F(ProfilesScreens, PicturesOfTheDialogs) {
    for (const bool dark : {false, true}) {
        const QString tone = dark ? u"dark"_s : u"light"_s;
        const ApplicationPalette themed(dark);
        window->show();
        for (const auto& [problem, name] : std::vector<std::pair<DownloadProblem, QString>>{
                 {DownloadProblem::dns, u"dns"_s}, {DownloadProblem::notFound, u"not-found"_s}}) {
            // The numeric code and the technical text are the same in both passes, so the two
            // pictures differ by the kind of problem alone.
            DownloadFailureDialog failure({ProfileDownloadFailure(problem, 404, u"core: lookup failed"_s),
                                           u"Failed to update profile"_s},
                                          *container, window.get());
            // The details are opened and the clock advanced before the dialog is shown, so its
            // first visible state already includes them.
            failure.toggleDetails();
            clock.advance(200ms);
            failure.show();
            testsupport::readyForPicture(&failure);
            save(&failure, u"download-failure-%1-%2"_s.arg(name, tone));
        }

        ShareProfileDialogArgs args;
        args.name = u"Home: VPN"_s;
        args.link = u"https://example.com/sub?token=abcdef#Home"_s;
        // The configuration comes from a coroutine, so the dialog starts in a loading state and
        // has to be waited for. The text is 16 characters of plain ASCII, hence the expected size
        // of 16 B.
        args.loadConfig = []() -> QCoro::Task<QString> { co_return u"{\"outbounds\":[]}"_s; };
        ShareProfileDialog share(args, *container, window.get());
        share.show();
        ASSERT_TRUE(testsupport::waitUntil([&] { return share.load() == ShareProfileDialog::Load::loaded; }));
        EXPECT_EQ(share.findChild<QLabel*>(u"size"_s)->text(), u"16 B"_s);
        EXPECT_TRUE(share.findChild<QrCodeView*>(u"linkQr"_s)->hasCode());
        // Only the link is shown as a code in this dialog; the configuration gets none.
        EXPECT_EQ(share.findChild<QrCodeView*>(u"configQr"_s), nullptr);
        testsupport::readyForPicture(&share);
        save(&share, u"share-profile-"_s + tone);

        RemoveInactiveProfilesDialogArgs inactive;
        // Each entry pairs a profile with a reason and a date, and the date is left out for
        // used-up traffic. The string given to remote() is the id, which also forms the tick box's
        // object name below.
        inactive.entries = {{remote(u"Old provider"_s), InactiveReason::expired, start.addDays(-3)},
                            {remote(u"Used up"_s), InactiveReason::noTraffic, std::nullopt},
                            {remote(u"Broken link"_s), InactiveReason::updateFailing, start.addDays(-5)}};
        RemoveInactiveProfilesDialog remove(inactive, *container, window.get());
        remove.show();
        auto* button = remove.findChild<QPushButton*>(u"remove"_s);
        // Every entry is ticked when the dialog opens, so the button counts all three.
        EXPECT_EQ(button->text(), u"Delete 3"_s);
        for (const char* id : {"Old provider", "Used up", "Broken link"})
            remove.findChild<QCheckBox*>(u"tick_"_s + QString::fromUtf8(id))->setChecked(false);
        // With nothing selected there is nothing to delete, so the button has to be disabled
        // rather than offer zero.
        EXPECT_FALSE(button->isEnabled());
        remove.findChild<QCheckBox*>(u"tick_Used up"_s)->setChecked(true);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->text(), u"Delete 1"_s);
        EXPECT_EQ(remove.selection(), QStringList{u"Used up"_s});
        for (const char* id : {"Old provider", "Broken link"})
            remove.findChild<QCheckBox*>(u"tick_"_s + QString::fromUtf8(id))->setChecked(true);
        // The selection keeps the order of ticking, not that of the list: "Used up" was ticked
        // alone first, and the other two followed in the loop above.
        EXPECT_EQ(remove.selection(), (QStringList{u"Used up"_s, u"Old provider"_s, u"Broken link"_s}));
        // Pending layout work is finished before the tick box is measured.
        testsupport::drainEvents();
        auto* tick = remove.findChild<QCheckBox*>(u"tick_Used up"_s);
        const QRect inDialog(tick->mapTo(&remove, QPoint()), tick->size());
        EXPECT_TRUE(tick->isVisible());
        EXPECT_TRUE(remove.rect().contains(inDialog)) << inDialog.x() << "," << inDialog.y() << " " << inDialog.width()
                                                      << "x" << inDialog.height() << " in " << remove.width();
        save(&remove, u"remove-inactive-"_s + tone);
    }
}

TEST_F(ProfilesScreens, ALocalProfileSharesNoLinkAndAFailedLoadSaysSo) {
    ShareProfileDialogArgs args;
    args.name = u"Local"_s;
    args.loadConfig = []() -> QCoro::Task<QString> {
        throw ProfileFailure::notFound();
        // Never reached, but co_return is what makes this lambda a coroutine: the exception is
        // then kept in the task and raised when the dialog awaits it, not at the call itself.
        co_return QString();
    };
    ShareProfileDialog share(args, *container, window.get());
    share.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return share.load() == ShareProfileDialog::Load::failed; }));
    // The arguments carry no link, so the dialog must not contain a code view at all, not even a
    // hidden one.
    EXPECT_EQ(share.findChild<QrCodeView*>(), nullptr);
    EXPECT_TRUE(share.findChild<QLabel*>(u"configFailed"_s)->isVisible());
    // The label exists but stays hidden, since a failed load has no size to show.
    EXPECT_FALSE(share.findChild<QLabel*>(u"size"_s)->isVisible());
}

} // namespace
