/*
 * Shows the installed apps with a three-state mark each, and lets the user toggle, search, filter,
 * back up, restore and share these marks. Two inputs meet in recompute: the app lists that
 * loadApps delivers and the flags of the mode in use that arrive in onFlags; until both are there
 * the loading view stays. User actions do not change the model themselves: they write through
 * AppList or the data source, and the new flags return through onFlags, which rebuilds the list or
 * repaints single rows. The restore chip and the share bar are derived from the same flags in
 * refreshChrome.
 */
#include "features/app_based_routing/widget/app_list_page.h"

#include "async/detached.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/preferences/preferences.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/theme/widget/material_controls.h"
#include "features/app_based_routing/data/app_proxy_dao.h"
#include "features/app_based_routing/model/app_list_order.h"
#include "features/app_based_routing/notifier/app_list.h"
#include "gen/translations.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int appRowHeight = 64;
constexpr int appIconSide = 48;
// Compared with the scroll bar's value, which counts pixels here. With rows of 64 pixels the
// button appears after a little under five rows (300 / 64 is about 4.7).
constexpr int scrollTopAfter = 300;
constexpr int scrollTopMs = 500;
constexpr Glyph arrowUpwardGlyph = static_cast<Glyph>(0xe5d8);
constexpr Glyph undoGlyph = static_cast<Glyph>(0xe166);

// The platform's own words for the search field and its cancel button.
QString platformSearch() {
    // A translation may carry an ampersand as keyboard mnemonic, which would show as a plain
    // character in a placeholder or tooltip. Without a translation the English word is returned.
    return QCoreApplication::translate("QPlatformTheme", "Search").remove(u'&');
}
QString platformCancel() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel").remove(u'&');
}

// An app without a row and one the user removed look the same: absent and 6 give unchecked, 4
// gives partially checked, 1 and 5 give checked.
Qt::CheckState checkStateOf(const AppPkgFlags& flags, const QString& package) {
    const auto found = flags.constFind(package);
    if (found == flags.cend())
        return Qt::Unchecked;
    const auto mark = pkg_flag::checkboxValue(found.value());
    if (!mark)
        return Qt::PartiallyChecked;
    return *mark ? Qt::Checked : Qt::Unchecked;
}

// Keeps the operation's owner alive until the operation has ended.
template <typename T>
QCoro::Task<void> whileAlive(std::shared_ptr<AppList> owner, QCoro::Task<T> operation) {
    // A member coroutine keeps only a plain pointer to its object. The owner, a parameter, lives
    // in this coroutine's frame; without it the AppList made for a single command would be gone
    // once the click handler returned.
    co_await std::move(operation);
    owner.reset();
}

// Works on the data source alone and holds nothing of the page, so an undo can still run after the
// page has been closed.
QCoro::Task<void> toggleEach(std::shared_ptr<AppProxyDao> dao, AppProxyMode mode, QStringList packages) {
    for (const auto& package : packages) {
        auto toggling = dao->updatePkg(mode, package);
        co_await toggling;
    }
}

// A failed request delivers an empty list instead of nothing. The page then leaves its loading
// state and can show the note that there are no apps.
QCoro::Task<void> loadApps(std::shared_ptr<InstalledApps> source, bool withoutSystem, std::weak_ptr<bool> alive,
                           std::function<void(QList<AppPackageInfo>)> done) {
    QList<AppPackageInfo> apps;
    try {
        auto asking = source->getInstalledApps(true, withoutSystem);
        apps = co_await asking;
    } catch (...) {
        // No apps to show.
    }
    // The callback holds a bare pointer to the page, so the check has to come after the wait and
    // directly before the call.
    if (!alive.expired())
        done(std::move(apps));
}

} // namespace

// --- AppListModel ---

AppListModel::AppListModel(QObject* parent)
    : QAbstractListModel(parent) {}

// Replaces the rows as a whole, for a new order or selection of apps. For changed marks on the
// same rows use setFlags, which leaves the rows in place and decodes no pictures.
void AppListModel::setApps(QList<AppPackageInfo> apps, const AppPkgFlags& flags) {
    beginResetModel();
    apps_ = std::move(apps);
    flags_ = flags;
    icons_.clear();
    icons_.reserve(apps_.size());
    for (const auto& app : apps_) {
        QPixmap picture;
        // Decoded once here, since painting asks for the icon again and again. Every app adds an
        // entry, a null icon where the picture is missing or unreadable, so that positions in
        // icons_ and apps_ stay the same.
        icons_ << (!app.icon.isEmpty() && picture.loadFromData(app.icon) ? QIcon(picture) : QIcon());
    }
    endResetModel();
}

void AppListModel::setFlags(const AppPkgFlags& flags) {
    // The new flags are in place before the first signal, because views answer dataChanged by
    // reading the data again.
    const AppPkgFlags previous = std::exchange(flags_, flags);
    for (int row = 0; row < apps_.size(); ++row) {
        const QString& package = apps_.at(row).packageName;
        // -1 stands for an app without a row, so gaining or losing a row counts as a change even
        // against flags of 0.
        if (previous.value(package, -1) != flags_.value(package, -1))
            Q_EMIT dataChanged(index(row), index(row));
    }
}

int AppListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: the rows hang below the invalid root index, and a row has no children.
    return parent.isValid() ? 0 : int(apps_.size());
}

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= apps_.size())
        return {};
    const auto& app = apps_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return app.name;
    case PackageRole:
        return app.packageName;
    case Qt::CheckStateRole:
        return checkStateOf(flags_, app.packageName);
    case AutoRole:
        // An app without a row reads as 0, which has no bits set and so gets no tag.
        return pkg_flag::has(flags_.value(app.packageName, 0), PkgFlag::autoSelection);
    case Qt::DecorationRole:
        return icons_.value(index.row());
    case Qt::SizeHintRole:
        return QSize(0, appRowHeight);
    default:
        return {};
    }
}

// --- AppRowDelegate ---

AppRowDelegate::AppRowDelegate(QString autoTag, QObject* parent)
    : QStyledItemDelegate(parent)
    , autoTag_(std::move(autoTag)) {}

QSize AppRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(0, appRowHeight);
}

// Draws the whole row itself and mirrors it for right-to-left layouts by working out both variants
// of each position. The view uses the same painter for the next rows, so the changed pen and font
// must be undone by the restore at the end.
void AppRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    const QRect r = option.rect;
    const bool rtl = option.direction == Qt::RightToLeft;
    const QPalette& palette = option.palette;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        QColor layer = palette.color(QPalette::WindowText);
        // Focus wins over hover: a row with both gets the stronger layer.
        layer.setAlphaF(option.state & QStyle::State_HasFocus ? 0.10f : 0.06f);
        painter->fillRect(r, layer);
    }
    // The mark at the leading edge.
    QStyleOptionButton box;
    box.rect = QRect(0, 0, 20, 20);
    // The box is centred 28 pixels from the leading edge and ends at about 38, clear of the text,
    // which starts at 56.
    box.rect.moveCenter(QPoint(rtl ? r.right() - 28 : r.left() + 28, r.center().y()));
    box.palette = palette;
    box.state = QStyle::State_Enabled;
    const auto state = index.data(Qt::CheckStateRole).value<Qt::CheckState>();
    // NoChange is the style's word for the undecided state, here a purely automatic choice.
    box.state |= state == Qt::Checked ? QStyle::State_On
                 : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                 : QStyle::State_Off;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    // The icon at the trailing edge.
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const int iconLeft = rtl ? r.left() + 16 : r.right() - 16 - appIconSide;
    if (!icon.isNull())
        icon.paint(painter, QRect(iconLeft, r.center().y() - appIconSide / 2, appIconSide, appIconSide));
    // Name (with the automatic tag) over the package name.
    const int textLeft = rtl ? r.left() + 16 + (icon.isNull() ? 0 : appIconSide + 16) : r.left() + 56;
    // An example, left to right with a row 400 wide: right() is 399, the icon starts at 399 - 16 -
    // 48 = 335, the text ends at 319 and is 319 - 56 = 263 wide. Without an icon it runs to 383.
    const int textRight = rtl ? r.right() - 56 : (icon.isNull() ? r.right() - 16 : iconLeft - 16);
    const int width = std::max(0, textRight - textLeft);
    QFont nameFont = option.font;
    QFont small = option.font;
    small.setPointSizeF(small.pointSizeF() * 0.85);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics smallMetrics(small);
    const bool automatic = index.data(AppListModel::AutoRole).toBool();
    // The tag's width, with its gap of 6, is set aside before the name is shortened, so a long
    // name loses its end and not the tag. With 263 pixels and a tag of 46 the name gets 217.
    const int tagWidth = automatic ? 6 + nameMetrics.horizontalAdvance(autoTag_) : 0;
    const QString name = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                std::max(0, width - tagWidth));
    // The name's bottom edge falls 2 pixels below the centre, just where the package name's
    // rectangle begins, so the two lines meet without overlapping.
    const int nameTop = r.center().y() - nameMetrics.height() + 2;
    painter->setFont(nameFont);
    painter->setPen(palette.color(QPalette::WindowText));
    const int nameWidth = nameMetrics.horizontalAdvance(name);
    const QRect nameRect(rtl ? textRight - nameWidth : textLeft, nameTop, nameWidth, nameMetrics.height());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (automatic) {
        painter->setPen(palette.color(QPalette::Highlight));
        // QRect::right() is the last pixel inside the rectangle, one less than its edge; hence the
        // 1 before the gap of 6.
        const int tagX = rtl ? nameRect.left() - tagWidth : nameRect.right() + 1 + 6;
        painter->drawText(QRect(tagX, nameTop, tagWidth, nameMetrics.height()), Qt::AlignVCenter, autoTag_);
    }
    painter->setFont(small);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    // The side is already chosen for the layout direction. AlignAbsolute keeps Qt from swapping
    // left and right once more in a right-to-left layout.
    painter->drawText(QRect(textLeft, r.center().y() + 2, width, smallMetrics.height()),
                      Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                      smallMetrics.elidedText(index.data(AppListModel::PackageRole).toString(), Qt::ElideRight, width));
    painter->restore();
}

// --- AppListPage ---

AppListPage::AppListPage(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(u"appListPage"_s);
    const auto t = dialog_support::textsOf(container);
    const auto& routing = t->pages().settings().routing().appBasedRouting();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App bar: back (or close while searching), title (or the search field), search and the options menu.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 8, 8, 8);
    bar->setSpacing(4);
    leading_ = material::iconButton(layoutDirection() == Qt::RightToLeft ? Glyph::arrowForward : Glyph::arrowBack,
                                    t->common().close(), this);
    leading_->setObjectName(u"back"_s);
    connect(leading_, &QToolButton::clicked, this, [this] {
        // The same button serves two purposes; while searching it only ends the search, and the
        // page stays open.
        if (searching_) {
            setSearching(false);
            return;
        }
        leavePage(container_);
    });
    bar->addWidget(leading_);
    bar->addSpacing(8);
    title_ = new QLabel(this);
    title_->setObjectName(u"title"_s);
    QFont heading = font();
    heading.setPixelSize(22);
    title_->setFont(heading);
    bar->addWidget(title_, 1);
    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(u"search"_s);
    searchField_->setPlaceholderText(platformSearch() + u"..."_s);
    searchField_->setFrame(false);
    searchField_->setVisible(false);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) { setSearchText(text); });
    bar->addWidget(searchField_, 1);
    searchButton_ = material::iconButton(Glyph::search, platformSearch(), this);
    searchButton_->setObjectName(u"searchButton"_s);
    connect(searchButton_, &QToolButton::clicked, this, [this] { setSearching(true); });
    bar->addWidget(searchButton_);
    menu_ = new QMenu(this);
    menu_->setObjectName(u"appListMenu"_s);
    auto* importMenu = menu_->addMenu(t->common().import_());
    importMenu->setObjectName(u"importMenu"_s);
    importMenu->addAction(routing.options().import_().clipboard(), this, [this] {
        platform::startDetached(confirmThenImport(true));
    })->setObjectName(u"importClipboard"_s);
    importMenu->addAction(routing.options().import_().file(), this, [this] {
        platform::startDetached(confirmThenImport(false));
    })->setObjectName(u"importFile"_s);
    auto* exportMenu = menu_->addMenu(t->common().export_());
    exportMenu->setObjectName(u"exportMenu"_s);
    exportMenu->addAction(routing.options().export_().clipboard(), this, [this] {
        auto list = actions();
        platform::startDetached(whileAlive(list, list->exportClipboard()));
    })->setObjectName(u"exportClipboard"_s);
    exportMenu->addAction(routing.options().export_().file(), this, [this] {
        auto list = actions();
        platform::startDetached(whileAlive(list, list->exportFile()));
    })->setObjectName(u"exportFile"_s);
    menu_->addSeparator();
    menu_->addAction(routing.options().clearAllSelections(), this, [this] {
        auto list = actions();
        platform::startDetached(whileAlive(list, list->clearAll()));
    })->setObjectName(u"clearAll"_s);
    menuButton_ = material::iconButton(Glyph::moreVert, t->common().showMore(), this);
    menuButton_->setObjectName(u"menuButton"_s);
    menuButton_->setMenu(menu_);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(menuButton_);
    column->addLayout(bar);

    // The chips: hide system apps, and restore the removed automatic picks.
    auto* chips = new QHBoxLayout;
    chips->setContentsMargins(16, 8, 16, 8);
    chips->setSpacing(8);
    hideSystemChip_ = material::button(routing.hideSysApps(), material::Kind::chip, this);
    hideSystemChip_->setObjectName(u"hideSystemApps"_s);
    hideSystemChip_->setCheckable(true);
    connect(hideSystemChip_, &QPushButton::toggled, this, [this](bool on) { setHideSystemApps(on); });
    chips->addWidget(hideSystemChip_);
    restore_ = material::button(QString(), material::Kind::chip, undoGlyph, this);
    restore_->setObjectName(u"restoreAutoPicks"_s);
    restore_->setVisible(false);
    connect(restore_, &QPushButton::clicked, this, [this] { platform::startDetached(restoreRemoved()); });
    chips->addWidget(restore_);
    chips->addStretch(1);
    auto* chipRow = new QWidget(this);
    chipRow->setFixedHeight(48);
    chipRow->setLayout(chips);
    column->addWidget(chipRow);

    // Desktop systems list no applications by package: say so, and what the page still does.
    noAppsNote_ = new QLabel(routing.noAppList(), this);
    noAppsNote_->setObjectName(u"noAppsNote"_s);
    noAppsNote_->setWordWrap(true);
    noAppsNote_->setContentsMargins(16, 4, 16, 12);
    noAppsNote_->setForegroundRole(QPalette::PlaceholderText);
    noAppsNote_->setVisible(false);
    column->addWidget(noAppsNote_);

    // The order of adding matters: the loading view is page 0 and the list is page 1, and
    // recompute and isLoading use these numbers.
    body_ = new QStackedWidget(this);
    auto* loading = new QWidget(body_);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new BusyIndicator(BusyIndicator::Shape::circle, loading), 0, Qt::AlignCenter);
    body_->addWidget(loading);
    list_ = new QListView(body_);
    list_->setObjectName(u"apps"_s);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    // Holds because every row reports the same size; rows of different heights would need this
    // off.
    list_->setUniformItemSizes(true);
    // Makes the scroll bar count pixels, the unit scrollTopAfter is compared in.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    model_ = new AppListModel(this);
    list_->setModel(model_);
    list_->setItemDelegate(new AppRowDelegate(routing.autoTag(), list_));
    // A click anywhere in the row toggles it, not only one on the box, which is merely painted.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        toggle(index.data(AppListModel::PackageRole).toString());
    });
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
        // A click already toggled; activation by keyboard only.
        if (!list_->underMouse())
            toggle(index.data(AppListModel::PackageRole).toString());
    });
    body_->addWidget(list_);
    column->addWidget(body_, 1);

    toTop_ = material::iconButton(arrowUpwardGlyph, QString(), this);
    toTop_->setObjectName(u"scrollToTop"_s);
    material::setKind(toTop_, material::Kind::tonal);
    toTop_->setFixedSize(48, 48);
    toTop_->setVisible(false);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        toTop_->setVisible(value > scrollTopAfter);
        placeFloatingButton();
    });
    connect(toTop_, &QToolButton::clicked, this, [this] {
        // No start value is set, so the animation begins at the current position. It deletes
        // itself when it ends; the parent takes care of it if the page goes first.
        auto* animation = new QPropertyAnimation(list_->verticalScrollBar(), "value", this);
        animation->setDuration(scrollTopMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });

    // The invitation to share changes to the automatic selection.
    shareBar_ = new QWidget(this);
    shareBar_->setObjectName(u"shareBar"_s);
    shareBar_->setAutoFillBackground(true);
    shareBar_->setBackgroundRole(QPalette::AlternateBase);
    auto* share = new QHBoxLayout(shareBar_);
    share->setContentsMargins(16, 12, 16, 12);
    auto* shareTexts = new QVBoxLayout;
    shareTexts->setSpacing(2);
    auto* invite = new QLabel(routing.share().invite(), shareBar_);
    QFont strong = invite->font();
    strong.setWeight(QFont::Medium);
    invite->setFont(strong);
    shareTexts->addWidget(invite);
    shareSummary_ = new QLabel(shareBar_);
    shareSummary_->setObjectName(u"shareSummary"_s);
    shareTexts->addWidget(shareSummary_);
    share->addLayout(shareTexts, 1);
    auto* shareButton = material::button(t->common().share(), material::Kind::filled, shareBar_);
    shareButton->setObjectName(u"share"_s);
    connect(shareButton, &QPushButton::clicked, this, [this] {
        const AppPkgFlags flags = flags_.value_or(AppPkgFlags{});
        QHash<QString, AppPackageInfo> byPackage;
        // Taken from the full list even while system apps are hidden, because the marks can
        // include system apps and the sheet looks them up by package.
        for (const auto& app : apps_[0].value_or(QList<AppPackageInfo>{}))
            byPackage.insert(app.packageName, app);
        platform::startDetached(container_.notifier(bottomSheetsNotifierProvider)
                                    .showAppListShare(pkg_flag::addedPackages(flags), std::move(byPackage),
                                                      pkg_flag::removedPackages(flags)));
    });
    share->addWidget(shareButton);
    shareBar_->setVisible(false);
    column->addWidget(shareBar_);

    // The two requests for the installed apps, made once: all of them, and without the system's.
    auto service = container.read(installedAppsProvider);
    // Index 0 receives all apps and index 1 those without the system's. Only the list in use
    // triggers a rebuild; the other waits until the chip is switched.
    for (const bool excludeSystem : {false, true}) {
        platform::startDetached(loadApps(service, excludeSystem, alive_, [this, excludeSystem](QList<AppPackageInfo> apps) {
            apps_[excludeSystem ? 1 : 0] = std::move(apps);
            if (hideSystem_ == excludeSystem)
                recompute();
        }));
    }

    // Both listeners also fire during this call, and their handlers use the title, the list and
    // the chips. The subscriptions therefore have to come after all widgets have been made.
    subscriptions_.push_back(container.listen(
        Preferences::perAppProxyModeInUse, [this](const std::optional<AppProxyMode>& mode) { followMode(mode); },
        {.fireImmediately = true}));
    subscriptions_.push_back(container.listen(
        Preferences::autoAppsSelectionRegion, [this](const auto&...) { refreshChrome(); }, {.fireImmediately = true}));
    recompute();
}

AppListPage::~AppListPage() {
    *alive_ = false;
    // Lets the weak references held by loadApps expire, so a list that arrives later is not handed
    // to a destroyed page.
    alive_.reset();
}

QString AppListPage::title() const {
    return title_->text();
}

bool AppListPage::isLoading() const {
    return body_->currentIndex() == 0;
}

std::shared_ptr<AppList> AppListPage::actions() const {
    // A new object for each command, fixed to the mode of this moment, so a change of mode does
    // not redirect an operation that is already running.
    return std::make_shared<AppList>(container_, mode_);
}

void AppListPage::followMode(std::optional<AppProxyMode> mode) {
    mode_ = mode;
    const auto t = dialog_support::textsOf(container_);
    title_->setText(mode ? listTitle(*mode, *t) : t->pages().settings().routing().appBasedRouting().title());
    setWindowTitle(title_->text());
    // Dropped before listening, for two reasons: marks of the old mode must not appear under the
    // new title, and the listener may deliver the new flags within the call, which a later reset
    // would erase.
    flags_.reset();
    flagsSubscription_ = container_.listen(
        appListProvider(mode), [this](const platform::AsyncValue<AppPkgFlags>& value) { onFlags(value); },
        {.fireImmediately = true});
    recompute();
}

void AppListPage::onFlags(const platform::AsyncValue<AppPkgFlags>& value) {
    const AppPkgFlags* next = value.valueOrNull();
    if (!next) {
        // Without a value the page goes back to loading, but only once: with the flags already
        // gone there is nothing to rebuild.
        if (flags_) {
            flags_.reset();
            recompute();
        }
        return;
    }
    const std::optional<AppPkgFlags> previous = std::exchange(flags_, *next);
    // The first flags and larger changes rebuild the list. After a single toggle the row is only
    // repainted and keeps its old place until the next recompute, for example on a search.
    if (!previous || app_list_order::needsResort(*previous, *next))
        recompute();
    else
        model_->setFlags(*next);
    // Also needed after recompute, which returns before its own call while the apps are still
    // loading.
    refreshChrome();
}

void AppListPage::recompute() {
    const auto& chosen = apps_[hideSystem_ ? 1 : 0];
    // An unset list has not arrived yet and shows no note; only a list that arrived empty does.
    noAppsNote_->setVisible(apps_[0] && apps_[0]->isEmpty());
    if (!flags_ || !chosen) {
        body_->setCurrentIndex(0);
        return;
    }
    // The one place where the rows are filtered and put in order, using the flags as they are now.
    model_->setApps(app_list_order::shownApps(*chosen, *flags_, search_), *flags_);
    body_->setCurrentIndex(1);
    toTop_->setVisible(false);
    refreshChrome();
}

// Derives the restore chip and the share bar from the current flags. With flags 6, 6 and 1 the
// chip counts two removed picks, and the summary joins two removed and one added. It also runs
// when the stored region changes.
void AppListPage::refreshChrome() {
    const auto t = dialog_support::textsOf(container_);
    const auto& routing = t->pages().settings().routing().appBasedRouting();
    const AppPkgFlags flags = flags_.value_or(AppPkgFlags{});
    const QStringList removed = pkg_flag::removedPackages(flags);
    const QStringList added = pkg_flag::addedPackages(flags);
    restore_->setVisible(!removed.isEmpty());
    if (!removed.isEmpty())
        restore_->setText(routing.autoSelection().restore(removed.size()));
    QStringList summary;
    if (!removed.isEmpty())
        summary << routing.share().removed(removed.size());
    if (!added.isEmpty())
        summary << routing.share().added(added.size());
    shareSummary_->setText(summary.join(u" · "_s));
    // The added and removed lists are meant as changes to an automatic selection, so without its
    // region the bar stays hidden even if the user has added apps.
    const bool hasRegion = container_.read(Preferences::autoAppsSelectionRegion).has_value();
    shareBar_->setVisible(hasRegion && !summary.isEmpty());
}

void AppListPage::toggle(const QString& package) {
    if (package.isEmpty())
        return;
    // Nothing is marked here: the changed row comes back through onFlags. Without a mode updatePkg
    // does nothing.
    auto list = actions();
    platform::startDetached(whileAlive(list, list->updatePkg(package)));
}

QCoro::Task<void> AppListPage::restoreRemoved() {
    if (!mode_)
        co_return;
    const AppProxyMode mode = *mode_;
    // Copied before the revert, because the new flags may replace flags_ during the wait and the
    // removed picks would be lost. The toast's count and the undo both need the earlier list.
    const QStringList removed = pkg_flag::removedPackages(flags_.value_or(AppPkgFlags{}));
    auto dao = container_.read(appProxyDataSourceProvider);
    auto toasts = container_.read(inAppNotificationControllerProvider);
    const auto t = dialog_support::textsOf(container_);
    auto restoring = dao->revertForceDeselection(mode);
    co_await restoring;
    // The undo may be pressed much later, so it captures the data source, the mode and the list by
    // value and nothing of the page.
    toasts->showSuccessToast(
        t->pages().settings().routing().appBasedRouting().autoSelection().restored(removed.size()),
        ToastAction{t->common().undo(), [dao, mode, removed] {
                        // Each restored pick becomes removed again, one toggle each, in order.
                        platform::startDetached(toggleEach(dao, mode, removed));
                    }});
}

QCoro::Task<void> AppListPage::confirmThenImport(bool fromClipboard) {
    const auto t = dialog_support::textsOf(container_);
    const auto& routing = t->pages().settings().routing().appBasedRouting();
    // Fetched before the question is asked, so nothing of the page is used once the dialog has
    // been answered.
    auto list = actions();
    auto asking = container_.notifier(dialogNotifierProvider)
                      .showConfirmation(fromClipboard ? t->common().msg().import_().confirm()
                                                      : routing.options().import_().file(),
                                        fromClipboard ? t->dialogs().confirmation().appList().import_().msg()
                                                      : routing.options().import_().msg());
    if (!co_await asking)
        co_return;
    // The clipboard or file is read only after consent. The local list keeps the AppList alive
    // until the import ends, which is why whileAlive is not needed here.
    auto importing = fromClipboard ? list->importClipboard() : list->importFile();
    co_await importing;
}

void AppListPage::setSearching(bool searching) {
    searching_ = searching;
    title_->setVisible(!searching);
    searchField_->setVisible(searching);
    searchButton_->setVisible(!searching);
    leading_->setIcon(AppIcons::icon(searching ? Glyph::close
                                               : layoutDirection() == Qt::RightToLeft ? Glyph::arrowForward
                                                                                      : Glyph::arrowBack));
    leading_->setToolTip(searching ? platformCancel() : dialog_support::textsOf(container_)->common().close());
    if (searching) {
        searchField_->setFocus();
    } else {
        // With text in the field, clear() already reaches setSearchText through textChanged; the
        // direct call then finds the text unchanged and returns.
        searchField_->clear();
        setSearchText(QString());
    }
}

void AppListPage::setSearchText(const QString& text) {
    // A rebuild resets the model and decodes all icons again, so an unchanged text stops here.
    if (text == search_)
        return;
    search_ = text;
    recompute();
}

void AppListPage::setHideSystemApps(bool hide) {
    if (hide == hideSystem_)
        return;
    // Stored before the chip is set, since setChecked emits toggled and calls this method again;
    // the check at the top then ends that inner call. After a click on the chip it already has the
    // right state.
    hideSystem_ = hide;
    if (hideSystemChip_->isChecked() != hide)
        hideSystemChip_->setChecked(hide);
    recompute();
}

void AppListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The button belongs to no layout, so each resize has to move it.
    placeFloatingButton();
}

void AppListPage::placeFloatingButton() {
    const QRect area = body_->geometry();
    // Keeps 16 pixels from the trailing and bottom edges of the list area. If its right edge is at
    // 399, the 48-pixel button goes to x = 335.
    const int x = layoutDirection() == Qt::RightToLeft ? area.left() + 16 : area.right() - toTop_->width() - 16;
    toTop_->move(x, area.bottom() - toTop_->height() - 16);
    // The button is a sibling of the list area and would otherwise depend on the stacking order to
    // be visible above it.
    toTop_->raise();
}
