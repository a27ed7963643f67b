/*
 * Shows the profile list with its title bar and floating add button, and starts the actions on it.
 * The profiles provider drives a stack of three views (list, error, loading) and feeds the model;
 * a second set of listeners, kept only for rows on or near the screen, feeds the update states.
 * Actions run as detached coroutines that may outlive the page, so they hold guarded pointers and
 * copies and test the pointers again after waiting. The widgets must exist before the first
 * listener is added, since that one fires at once.
 */
#include "features/profile/overview/profiles_page.h"

#include "features/common/widget/shared_views.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/model/error_presenter.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/app_icons.h"
#include "core/utils/clock_provider.h"
#include "core/utils/link_parsers.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/profile_notifier.h"
#include "features/profile/notifier/profiles_notifier.h"
#include "features/profile/notifier/profiles_update_notifier.h"
#include "features/profile/overview/profile_tile.h"
#include "features/profile/overview/profiles_model.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/theme/widget/material_controls.h"
#include "features/profile/widget/profile_look.h"
#include "gen/translations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// How long a tile keeps its updated mark before it falls back to the menu.
constexpr auto updatedShownFor = std::chrono::seconds(2);

// The button has no text of its own; retranslate gives it a tooltip and an accessible name. Strong
// focus makes it reachable with Tab as well as by click.
QToolButton* titleButton(const QString& name, Glyph glyph, QWidget* parent) {
    auto* button = material::iconButton(glyph, QString(), parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Being a coroutine, it hands the exception for a vanished notifier to whoever awaits the task,
// not to the caller that creates it. The profile is taken by value because the task can outlast
// the menu it was started from.
QCoro::Task<QString> generateConfigOf(QPointer<ProfilesNotifier> notifier, ProfileEntity profile) {
    if (!notifier)
        throw ProfileFailure::unexpected();
    auto generating = notifier->generateConfig(std::move(profile));
    co_return co_await generating;
}

// Selecting a profile: written, then the list is left; a failure is an error toast.
QCoro::Task<void> selecting(platform::ProviderContainer& container, QPointer<ProfilesPage> page,
                            QPointer<ProfilesNotifier> notifier, QString id, std::function<void()> done) {
    // Kept instead of handled in the catch block, so that done runs after success and failure
    // alike. For the page, done is what makes the id selectable again.
    std::optional<platform::Error> failed;
    try {
        if (!notifier)
            throw ProfileFailure::unexpected();
        auto selection = notifier->selectActiveProfile(id);
        co_await selection;
    } catch (...) {
        failed = platform::Error::current();
    }
    if (done)
        done();
    if (failed) {
        // The toast goes through the container, not the page, so a failed write is still reported
        // when the page is already gone. The container is held by reference and has to outlive the
        // task.
        const auto texts = dialog_support::textsOf(container);
        container.read(inAppNotificationControllerProvider)
            ->showErrorToast(ErrorPresenter(*texts).presentShortError(*failed));
        co_return;
    }
    platform::Router* router = container.read(appRouterNotifierProvider);
    if (page && router && router->canPop()) {
        auto popping = router->pop();
        co_await popping;
    }
}

// Finds inactive profiles, lets the user choose among them and deletes the chosen ones. The
// notifier may go away while the dialog is open, hence the second test after it.
QCoro::Task<void> removingInactive(platform::ProviderContainer& container, QPointer<ProfilesNotifier> notifier) {
    if (!notifier)
        co_return;
    auto finding = notifier->findInactive();
    const auto inactive = co_await finding;
    if (inactive.empty()) {
        const auto texts = dialog_support::textsOf(container);
        container.read(inAppNotificationControllerProvider)->showInfoToast(texts->pages().profiles().removeInactive().none());
        co_return;
    }
    auto asking = container.notifier(dialogNotifierProvider).showRemoveInactiveProfiles(inactive);
    const auto ids = co_await asking;
    // No value and an empty choice are treated alike: nothing is deleted.
    if (!ids || ids->isEmpty() || !notifier)
        co_return;
    std::vector<ProfileEntity> chosen;
    // The dialog returns only ids, so the profiles are picked out of the list found before; an id
    // that is not in it is ignored.
    for (const InactiveProfile& entry : inactive) {
        if (ids->contains(entry.profile.id))
            chosen.emplace_back(entry.profile);
    }
    auto deleting = notifier->deleteProfiles(std::move(chosen));
    co_await deleting;
}

// Deletes only after the user confirms and only if the notifier is still there by then. The
// profile is the copy taken when the menu opened, so rows that move meanwhile do not change which
// one is deleted.
QCoro::Task<void> deleting(platform::ProviderContainer& container, QPointer<ProfilesNotifier> notifier,
                           ProfileEntity profile) {
    // Held for the whole coroutine because question refers into it; a change of language during
    // the dialog must not free the texts.
    const auto texts = dialog_support::textsOf(container);
    const auto& question = texts->dialogs().confirmation().profile().delete_();
    auto asking = container.notifier(dialogNotifierProvider)
                      .showConfirmation(question.title(), question.msg(), std::nullopt, texts->common().delete_());
    if (!co_await asking || !notifier)
        co_return;
    try {
        auto removal = notifier->deleteProfile(std::move(profile));
        co_await removal;
    } catch (...) {
        // Logged by the notifier; the tile stays.
    }
}

QCoro::Task<void> togglingPin(QPointer<ProfilesNotifier> notifier, ProfileEntity profile) {
    if (!notifier)
        co_return;
    try {
        auto toggling = notifier->togglePin(std::move(profile));
        co_await toggling;
    } catch (...) {
        // Logged by the notifier.
    }
}

} // namespace

// Builds the widgets first, then the connections and texts, and the provider listeners last. The
// order matters: the profiles listener runs inside this constructor and uses the model, the list
// and the error view.
ProfilesPage::ProfilesPage(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , model_(new ProfilesModel(this)) {
    setObjectName(u"profilesPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    // The way back with a mouse: home on wide windows (a branch root), the page below on narrow ones.
    back_ = titleButton(u"back"_s, layoutDirection() == Qt::RightToLeft ? Glyph::arrowForward : Glyph::arrowBack, this);
    bar->addWidget(back_);
    title_ = new QLabel(this);
    title_->setObjectName(u"title"_s);
    title_->setFont(profile_look::font(font(), 22, 400));
    bar->addWidget(title_, 1);
    updateAll_ = titleButton(u"updateSubscriptions"_s, Glyph::sync, this);
    removeInactive_ = titleButton(u"removeInactive"_s, Glyph::deleteSweep, this);
    sort_ = titleButton(u"sort"_s, Glyph::sort, this);
    bar->addWidget(updateAll_);
    bar->addWidget(removeInactive_);
    bar->addWidget(sort_);
    bar->addSpacing(8);
    layout->addLayout(bar);

    body_ = new QStackedWidget(this);
    list_ = new ProfilesListView(container_, body_);
    list_->setModel(model_);
    // Texts and time are looked up at each call, so after a change of language a repaint of the
    // list is enough and the delegate can stay.
    list_->setTileDelegate(new ProfileTileDelegate(
        {[this] { return texts(); }, [this] { return container_.read(clockProvider)->now(); }}, list_));
    error_ = new ErrorBodyPlaceholder(QString(), Glyph::errorOutline, body_);
    auto* loadingHolder = new QWidget(body_);
    auto* loadingLayout = new QVBoxLayout(loadingHolder);
    loading_ = new BusyIndicator(BusyIndicator::Shape::circle, loadingHolder);
    loading_->setObjectName(u"loading"_s);
    loadingLayout->addWidget(loading_, 0, Qt::AlignCenter);
    body_->addWidget(list_);
    body_->addWidget(error_);
    body_->addWidget(loadingHolder);
    // Set before the listeners are added, so a list that is already loaded replaces it at once;
    // while there is neither a value nor an error, the spinner stays.
    body_->setCurrentWidget(loadingHolder);
    layout->addWidget(body_, 1);

    // Belongs to no layout: it floats over the list, and placeAddButton sets its geometry by hand.
    add_ = material::button(QString(), material::Kind::filled, Glyph::add, this);
    add_->setObjectName(u"addProfile"_s);
    add_->setMinimumHeight(56);
    add_->setCursor(Qt::PointingHandCursor);

    connect(back_, &QToolButton::clicked, this, [this] { leavePage(container_); });
    connect(updateAll_, &QToolButton::clicked, this, &ProfilesPage::updateAll);
    connect(removeInactive_, &QToolButton::clicked, this, &ProfilesPage::removeInactive);
    connect(sort_, &QToolButton::clicked, this, &ProfilesPage::openSort);
    connect(add_, &QPushButton::clicked, this, &ProfilesPage::openAddProfile);
    connect(list_, &ProfilesListView::selectRequested, this, &ProfilesPage::select);
    connect(list_, &ProfilesListView::menuRequested, this, &ProfilesPage::openMenu);
    // The rows on screen change with scrolling, a new layout and rows that come, go or move.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ProfilesPage::scheduleFollowing);
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ProfilesPage::scheduleFollowing);
    connect(model_, &QAbstractItemModel::rowsMoved, this, &ProfilesPage::scheduleFollowing);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &ProfilesPage::scheduleFollowing);
    retranslate();

    subscriptions_.push_back(container_.listen(
        profilesNotifierProvider,
        [this](const platform::AsyncValue<ProfileList>& state) {
            // A value that is being reloaded keeps the list on screen, while an error wins over an
            // older value that comes with it.
            if (const ProfileList* profiles = state.valueOrNull(); profiles && !state.hasError()) {
                const ProfilesNotifier& notifier = container_.notifier(profilesNotifierProvider);
                // The list right after the shown one is taken by its change alone.
                const bool follows = shownLists_ > 0 && notifier.listCount() == shownLists_ + 1;
                // Counts lists to see whether one was missed. After list 3, list 4 is taken by its
                // change alone, but list 5 goes through the full comparison, as lastChange then
                // tells only the step from 4 to 5. A count of 0 means that nothing has been shown
                // yet.
                shownLists_ = notifier.listCount();
                if (!follows || !model_->applyChange(*profiles, notifier.lastChange()))
                    showList(*profiles);
                body_->setCurrentWidget(list_);
            } else if (const platform::Error* error = state.errorOrNull()) {
                error_->setMessage(ErrorPresenter(*texts()).presentShortError(*error));
                body_->setCurrentWidget(error_);
            }
        },
        {.fireImmediately = true}));
    subscriptions_.push_back(container_.listen(
        hasAnyProfileProvider,
        [this](const platform::AsyncValue<bool>& any) {
            // A loading state may still carry an old false, so only a settled one sends the user
            // home. With this as the timer's context, the call is dropped if the page is destroyed
            // first.
            if (const bool* value = any.valueOrNull(); value && !*value && !any.isLoading()) {
                // Never navigate from inside a change that is still spreading.
                QTimer::singleShot(0, this, [this] {
                    if (platform::Router* router = container_.read(appRouterNotifierProvider))
                        platform::startDetached(router->goNamed(u"home"_s));
                });
            }
        }));
    subscriptions_.push_back(container_.listen(
        translationsProvider, [this](const auto&) { retranslate(); }));
}

ProfilesPage::~ProfilesPage() = default;

std::shared_ptr<const Translations> ProfilesPage::texts() const {
    return dialog_support::textsOf(container_);
}

// Runs once from the constructor and again whenever the translations change. It touches the title
// bar, the add button and the list, so they all have to exist by then.
void ProfilesPage::retranslate() {
    const auto t = texts();
    const auto& profiles = t->pages().profiles();
    title_->setText(profiles.title());
    back_->setToolTip(t->common().close());
    back_->setAccessibleName(t->common().close());
    updateAll_->setToolTip(profiles.updateSubscriptions());
    updateAll_->setAccessibleName(profiles.updateSubscriptions());
    removeInactive_->setToolTip(profiles.removeInactive().action());
    removeInactive_->setAccessibleName(profiles.removeInactive().action());
    sort_->setToolTip(t->common().sort());
    sort_->setAccessibleName(t->common().sort());
    add_->setText(profiles.add());
    // The button takes the new text's width.
    placeAddButton();
    // The delegate fetches its texts while painting, so a repaint is all the tiles need.
    list_->viewport()->update();
}

// The button is placed by hand and has to follow the new size; a taller or shorter viewport also
// changes which rows count as near the screen.
void ProfilesPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAddButton();
    scheduleFollowing();
}

// Another language may turn the page around and bring its own font: the back arrow and the add button's corner
// and width follow.
void ProfilesPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        back_->setIcon(AppIcons::icon(layoutDirection() == Qt::RightToLeft ? Glyph::arrowForward : Glyph::arrowBack));
    // After the turn: the button may take the new font after the page.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        QTimer::singleShot(0, this, [this] { placeAddButton(); });
}

// Puts the button 16 px from the bottom and from the trailing edge, at least 120 wide and 56 high.
// On a page of 400 by 700 with a hint of 130 it lands at x = 254, y = 628; right to left, x is 16.
// It covers the lowest 72 px, which the 84 px of bottomRoom under the last tile clear by 12.
void ProfilesPage::placeAddButton() {
    add_->adjustSize();
    const QSize size(std::max(add_->sizeHint().width(), 120), 56);
    const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - size.width() - 16;
    add_->setGeometry(QRect(QPoint(x, height() - size.height() - 16), size));
    add_->raise();
}

// Takes a list by full comparison. Changed data alone needs no new listeners; rows that came, went
// or moved do.
void ProfilesPage::showList(const std::vector<ProfileEntity>& profiles) {
    // The same profiles in the same places are followed already.
    if (model_->setProfiles(profiles))
        followShownUpdates();
}

// Gathers a burst of scroll, range and row signals into one pass on the next turn of the event
// loop, when the view has handled them too.
void ProfilesPage::scheduleFollowing() {
    if (followingScheduled_)
        return;
    followingScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so that a change caused by the pass itself can schedule
        // another.
        followingScheduled_ = false;
        followShownUpdates();
    });
}

// Gives the ids of the remote profiles whose update state is worth following; local ones count
// towards the 32 rows but are left out of the result.
std::vector<QString> ProfilesPage::shownRemoteIds() const {
    // The rows on screen and a screen's height above and below, and at least the first 32 from the top row on
    // (all a view shows before its first layout or while it is small).
    constexpr int fewestRows = 32;
    std::vector<QString> ids;
    const int rows = model_->rowCount();
    const int height = std::max(list_->viewport()->height(), 1);
    const QModelIndex top = list_->indexAt(QPoint(0, 0));
    int first = 0;
    if (top.isValid()) {
        first = top.row();
        // Coordinates are the viewport's, with 0 at its top edge. At a height of 600 this walks up
        // to the first row whose bottom is at -600 or lower on the page.
        while (first > 0 && list_->visualRect(model_->index(first - 1)).bottom() >= -height)
            --first;
    }
    for (int row = first; row < rows; ++row) {
        // The screen ends at height, so 2 * height is one screen further. At a height of 600 and
        // rows of 90 px the range is about 20 rows and the minimum of 32 decides; at 1500 it is
        // about 50 and the distance decides. Without a top row only the minimum counts.
        if (row >= first + fewestRows && (!top.isValid() || list_->visualRect(model_->index(row)).top() > 2 * height))
            break;
        if (model_->at(row).isRemote())
            ids.push_back(model_->at(row).id());
    }
    return ids;
}

// Brings the listeners in line with the rows near the screen: first drops those no longer wanted,
// then adds the missing ones. Listeners that stay are not touched, so calling it again with the
// same rows changes nothing.
void ProfilesPage::followShownUpdates() {
    // Each followed profile's update notifier lives while it is followed: only the rows a user can see are,
    // whatever the length of the list. A row that comes into view reads its profile's state then.
    const std::vector<QString> shown = shownRemoteIds();
    QSet<QString> wanted(shown.begin(), shown.end());
    for (auto it = updateListenings_.begin(); it != updateListenings_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        // A pending return to none has to go too; left running, it could wipe the mark of a newer
        // update once the row is back in view. The state is reset as well, since nobody would
        // correct it while the row is not followed.
        updatedTimers_.erase(it->first);
        model_->setUpdate(it->first, TileUpdate::none);
        it = updateListenings_.erase(it);
    }
    for (const QString& id : shown) {
        if (updateListenings_.contains(id))
            continue;
        // The order of the branches matters: loading and error are told from the new state alone,
        // and only a step from loading to neither of them counts as a finished update. A state
        // that was idle before is no news and shows none.
        updateListenings_.emplace(
            id, container_.listen(updateProfileNotifierProvider(id),
                                  [this, id](const std::optional<UpdateProfileState>& previous,
                                             const UpdateProfileState& next) {
                                      if (next.isLoading()) {
                                          // Stops the timer of the update before. If one ends at 0
                                          // s and the next starts at 1 s, the old timer would
                                          // otherwise clear the updating mark at 2 s.
                                          updatedTimers_.erase(id);
                                          model_->setUpdate(id, TileUpdate::updating);
                                      } else if (next.hasError()) {
                                          model_->setUpdate(id, TileUpdate::failed);
                                      } else if (previous && previous->isLoading()) {
                                          model_->setUpdate(id, TileUpdate::updated);
                                          // The notifier's own return to idle is an equal state: time it here.
                                          updatedTimers_[id] = container_.read(clockProvider)->schedule(
                                              updatedShownFor, [this, id] { model_->setUpdate(id, TileUpdate::none); });
                                      } else {
                                          model_->setUpdate(id, TileUpdate::none);
                                      }
                                  }));
        // The listener reports only later changes, so an update already running when the row comes
        // into view is picked up here.
        if (container_.read(updateProfileNotifierProvider(id)).isLoading())
            model_->setUpdate(id, TileUpdate::updating);
    }
}

void ProfilesPage::updateAll() {
    platform::startDetached(container_.notifier(foregroundProfilesUpdateNotifierProvider).trigger());
}

void ProfilesPage::removeInactive() {
    platform::startDetached(removingInactive(container_, &container_.notifier(profilesNotifierProvider)));
}

void ProfilesPage::openSort() {
    platform::startDetached(container_.notifier(dialogNotifierProvider).showSortProfiles());
}

void ProfilesPage::openAddProfile() {
    platform::startDetached(container_.notifier(bottomSheetsNotifierProvider).showAddProfile());
}

// Starts writing the selection of the row's profile. The range is checked because the row number
// comes from a signal; from then on the id is used, which stays right when rows move.
void ProfilesPage::select(int row) {
    if (row < 0 || row >= model_->rowCount())
        return;
    const QString id = model_->at(row).id();
    // A second click on a profile whose selection is still being written does nothing.
    if (selecting_.contains(id))
        return;
    // Marked before the task starts: a coroutine task runs at once up to its first wait and could
    // finish, and call done, before startDetached returns.
    selecting_.insert(id);
    QPointer<ProfilesPage> self(this);
    platform::startDetached(selecting(container_, self, &container_.notifier(profilesNotifierProvider), id,
                                      [self, id] {
                                          if (self)
                                              self->selecting_.remove(id);
                                      }));
    // The list is left at once; the selection goes on being written.
    platform::Router* router = container_.read(appRouterNotifierProvider);
    if (!router)
        return;
    if (router->canPop())
        platform::startDetached(router->pop());
    else
        platform::startDetached(router->goNamed(u"home"_s));
}

// Builds the menu for one profile, with an update entry only for remote ones. The entries work on
// a copy of the profile, so a list that changes while the menu is open cannot redirect them to
// another row.
void ProfilesPage::openMenu(int row, QPoint globalPosition) {
    if (row < 0 || row >= model_->rowCount())
        return;
    const ProfileEntity profile = model_->at(row);
    const auto t = texts();
    QPointer<ProfilesNotifier> notifier = &container_.notifier(profilesNotifierProvider);
    std::vector<AdaptiveMenuItem> items;
    // Unpin shows the pin filled, as the tile does; Pin shows it outlined.
    items.push_back({profile.pinned() ? t->common().unpin() : t->common().pin(),
                     profile.pinned() ? AppIcons::icon(Glyph::pushPin) : AppIcons::outlinedIcon(Glyph::pushPin),
                     std::nullopt, false,
                     [notifier, profile] { platform::startDetached(togglingPin(notifier, profile)); }, u"pin"_s});
    if (const RemoteProfileEntity* remote = profile.remote()) {
        // The remote part is copied because the pointer leads into the local profile, which is
        // gone when the entry runs.
        items.push_back({t->common().update(), AppIcons::icon(Glyph::sync), std::nullopt, false,
                         [this, remote = *remote] {
                             auto& updater = container_.notifier(updateProfileNotifierProvider(remote.id));
                             // Asked when the entry is chosen, not when the menu opens, since an
                             // update may have begun in between.
                             if (!updater.state().isLoading())
                                 platform::startDetached(updater.updateProfile(remote));
                         },
                         u"update"_s});
    }
    items.push_back({t->common().share(), AppIcons::icon(Glyph::share), std::nullopt, false,
                     [this, notifier, profile] {
                         // Stays without a value for a local profile and for a remote one whose
                         // link comes out empty.
                         std::optional<QString> link;
                         if (const RemoteProfileEntity* remote = profile.remote()) {
                             const QString shared = LinkParser::generateSubShareLink(remote->url, remote->name);
                             if (!shared.isEmpty())
                                 link = shared;
                         }
                         // The config is generated only when the dialog calls the function. That
                         // function captures the guarded notifier and the profile but not the
                         // page, which may be gone while the dialog is open.
                         platform::startDetached(
                             container_.notifier(dialogNotifierProvider)
                                 .showShareProfile(link, [notifier, profile] { return generateConfigOf(notifier, profile); },
                                                   profile.name()));
                     },
                     u"share"_s});
    // Pushed over the list, so that back returns to it at every width.
    items.push_back({t->common().edit(), AppIcons::icon(Glyph::edit), std::nullopt, false,
                     [this, id = profile.id()] {
                         if (platform::Router* router = container_.read(appRouterNotifierProvider))
                             platform::startDetached(router->pushNamed(u"profileDetails"_s, {{u"id"_s, id}}));
                     },
                     u"edit"_s});
    items.push_back({t->common().delete_(), AppIcons::icon(Glyph::deleteOutline), std::nullopt, false,
                     [this, notifier, profile] { platform::startDetached(deleting(container_, notifier, profile)); },
                     u"delete"_s});
    // One menu per opening; it goes once closed (after its entry ran).
    auto* menu = new AdaptiveMenu(std::move(items), this);
    menu->menu()->setObjectName(u"profileMenu"_s);
    // The signal comes from the menu itself, so both objects are deleted later, from the event
    // loop, and not under the running call.
    connect(menu->menu(), &QMenu::aboutToHide, menu, [menu] {
        menu->menu()->deleteLater();
        menu->deleteLater();
    });
    menu->openAt(QRect(globalPosition, QSize(1, 1)));
}
