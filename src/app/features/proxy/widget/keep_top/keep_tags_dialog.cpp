/*
 * Shows a dialog for choosing outbound tags, with search, sorting, filters, a tile list and a tray
 * for chosen tags that the filters hide. The choices live in model_; a control changes the model
 * and then calls rebuild(), which brings the widgets in line with it. runs_ carries out waking,
 * pinging and speed tests through the container's notifiers and calls rebuild() back. The build
 * methods create the widgets once, and the subscriptions at the end of the constructor trigger the
 * first rebuild. Confirming closes the dialog with the model's result.
 */
#include "features/proxy/widget/keep_top/keep_tags_dialog.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/theme/app_icons.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "core/utils/clock_provider.h"
#include "core/utils/validators.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/keep_top/keep_tags_runs.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/keep_top/keep_top_proxies.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/model/regions.h"
#include "features/proxy/widget/pinned_tags.h"
#include "features/proxy/widget/proxy_grid_model.h"
#include "features/proxy/widget/proxy_grid_view.h"
#include "features/proxy/widget/proxy_tile_animator.h"
#include "features/proxy/widget/keep_top/keep_tags_rows.h"
#include "features/proxy/widget/keep_top/keep_tags_tray.h"
#include "features/proxy/widget/keep_top/keep_top_controls.h"
#include "features/proxy/widget/keep_top/wrap_row_layout.h"
#include "gen/translations.h"

#include <QActionGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int pickGridWideFrom = 600;
// Feeds only the button's label. selectFastest() is called without this number, so changing it
// here alters the text and not the call.
constexpr int fastestCount = 10;

QLabel* keepTagsGlyph(Glyph glyph, int size = 18, IconRole role = IconRole::onSurfaceVariant) {
    auto* label = new QLabel;
    label->setPixmap(AppIcons::icon(glyph, role).pixmap(size, size));
    return label;
}

QFrame* tintedBox(const QString& name) {
    auto* box = new QFrame;
    box->setObjectName(name);
    material::setKind(box, material::Kind::outlinedCard);
    return box;
}

QString withCount(const QString& label, int count) {
    return label + QStringLiteral(" · ") + QString::number(count);
}

} // namespace

// translationsProvider must already hold a value, because it is dereferenced here. The container
// is kept by reference and has to outlive the dialog. The order of the body matters: runs_ comes
// before the widgets whose callbacks use it, and the subscriptions come after all of them.
KeepTagsDialog::KeepTagsDialog(const KeepTagsDialogArgs& args, platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent)
    , container_(container)
    , args_(args)
    , texts_(*container.read(translationsProvider).valueOrNull())
    , model_(args.entries, KeepTopProfile::keepTags(args.profile)) {
    setObjectName(QStringLiteral("keepTagsDialog"));
    setMaximumSize(820, 920);
    resize(760, 820);
    // The asynchronous calls below capture a copy of the profile and a pointer to the container,
    // not the dialog, so they do not depend on its members. Only the last callback, which
    // rebuilds, captures this.
    const ProfileEntity profile = args.profile;
    platform::ProviderContainer* box = &container;
    runs_ = new KeepTagsRuns(
        model_, *container.read(clockProvider),
        KeepTagsRuns::Calls{
            [box, profile] { return box->notifier(keepTopNotifierProvider).wakeAll(profile); },
            [box, profile] { return box->notifier(keepTopNotifierProvider).restore(profile); },
            [box](QStringList tags) { return box->notifier(keepTopProxyActionsProvider).urlTestProxies(std::move(tags)); },
            [box](QString tag) { return box->notifier(keepTopProxyActionsProvider).speedTest(std::move(tag)); },
            [box](int chosen, int shown) {
                return box->notifier(keepTopProxyActionsProvider).pickSpeedTestTarget(chosen, shown);
            },
            [this] { rebuild(); }},
        this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 20, 12, 20);
    column->setSpacing(10);
    // The four build methods append to the same column, so their order is the order on screen from
    // top to bottom.
    buildHeader(column);
    buildFilters(column);
    buildList(column);
    buildTray(column);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* cancel = material::button(texts_->common().cancel(), material::Kind::text);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    bottom->addWidget(cancel);
    confirm_ = material::button(QString(), material::Kind::filled, Glyph::check);
    confirm_->setObjectName(QStringLiteral("confirm"));
    confirm_->setDefault(true);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        // Set before closing, because the finished handler passes this flag to runs_->close() and
        // would otherwise report a cancelled dialog.
        confirmed_ = true;
        dialog_result::closeWith(this, model_.result());
    });
    bottom->addWidget(confirm_);
    column->addLayout(bottom);

    // Covers every way the dialog finishes, confirmed or rejected. Only the confirm button sets
    // confirmed_, so Escape and Cancel both arrive here with the flag unset.
    connect(this, &QDialog::finished, this, [this] {
        runs_->close(confirmed_);
        stopTiles();
    });

    // Fires at once, which makes this the first rebuild, so every widget that rebuild() touches
    // must exist by now. The model receives the group before the rebuild reads it, and
    // afterBuild() runs once the widgets show it.
    subscriptions_.push_back(container.listen(
        keepTopGroupProvider,
        [this](const KeepTopGroup& group) {
            model_.setGroup(group);
            rebuild();
            runs_->afterBuild();
        },
        {.fireImmediately = true}));
    // The status passed in is ignored because rebuild() reads the provider itself. There is no
    // immediate call, as the subscription above has already built the first state.
    subscriptions_.push_back(container.listen(
        connectionNotifierProvider, [this](const platform::AsyncValue<ConnectionStatus>&) { rebuild(); },
        {.fireImmediately = false}));
}

// Also covers a dialog that is destroyed without having finished. The child widgets still exist
// here, since QWidget deletes them later, in its own destructor. The subscriptions go before runs_
// is closed, so no provider change can call rebuild() on a dialog that is being torn down.
KeepTagsDialog::~KeepTagsDialog() {
    stopTiles();
    subscriptions_.clear();
    if (runs_)
        runs_->close(confirmed_);
}

// Runs on finish and again from the destructor. The pointers are cleared on the first pass, so the
// second one finds nothing left to delete.
void KeepTagsDialog::stopTiles() {
    // A closed dialog moves nothing: the tiles stand still from here, and nothing of them waits on the clock.
    if (ProxyTileAnimator* animator = list_ ? list_->animator() : nullptr) {
        // The view lets go of the animator before it is deleted, so it is not left with a dangling
        // pointer. The delegate and the row motion below follow the same order.
        list_->setAnimator(nullptr);
        delete animator;
    }
    if (tileDelegate_)
        tileDelegate_->setRowMotion(nullptr);
    // Leaves rowMotion_ null, which is also what rebuild() checks before it uses the row motion,
    // so a rebuild after closing skips it.
    delete std::exchange(rowMotion_, nullptr);
    if (tray_)
        tray_->holdStill();
}

void KeepTagsDialog::buildHeader(QVBoxLayout* column) {
    const auto& t = texts_->dialogs().keepTags();
    auto* header = new QHBoxLayout;
    header->addWidget(keepTagsGlyph(Glyph::checkCircle, 28, IconRole::primary));
    auto* words = new QVBoxLayout;
    words->setSpacing(0);
    auto* title = new QLabel(t.title());
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    words->addWidget(title);
    auto* hint = new QLabel(t.hint());
    hint->setForegroundRole(QPalette::PlaceholderText);
    words->addWidget(hint);
    header->addLayout(words, 1);
    countPill_ = new QLabel;
    countPill_->setObjectName(QStringLiteral("countPill"));
    // Keeps "chosen / all" in that order in right-to-left languages too. Without it "3 / 120"
    // could read the other way round.
    countPill_->setLayoutDirection(Qt::LeftToRight);
    // rebuild() writes the two numbers as HTML with a colour each.
    countPill_->setTextFormat(Qt::RichText);
    countPill_->setContentsMargins(10, 4, 10, 4);
    header->addWidget(countPill_);
    column->addLayout(header);

    auto* searchRow = new QHBoxLayout;
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(t.search());
    search_->addAction(AppIcons::icon(Glyph::search), QLineEdit::LeadingPosition);
    // Every keystroke filters again; there is no delay between typing and the rebuild.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.setQuery(text);
        rebuild();
    });
    searchRow->addWidget(search_, 1);
    sortButton_ = material::iconButton(Glyph::sort, t.sort());
    sortButton_->setObjectName(QStringLiteral("sort"));
    auto* menu = new QMenu(sortButton_);
    // The group is exclusive by default, so picking one sort unticks the previous one. The handler
    // listens to triggered, which setChecked() does not emit, so ticking the initial sort here
    // does not start a rebuild while widgets are still being created.
    auto* group = new QActionGroup(menu);
    for (const auto& [sort, text] : {std::pair{KeepTagsSort::profile, t.sortProfile()}, std::pair{KeepTagsSort::ping, t.sortPing()},
                                     std::pair{KeepTagsSort::download, t.sortDownload()},
                                     std::pair{KeepTagsSort::upload, t.sortUpload()}}) {
        auto* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(sort == model_.choices().sort);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, sort] {
            model_.setSort(sort);
            rebuild();
        });
    }
    sortButton_->setMenu(menu);
    sortButton_->setPopupMode(QToolButton::InstantPopup);
    searchRow->addWidget(sortButton_);
    column->addLayout(searchRow);
}

// Creates the parts that stay for the life of the dialog. The filter row is left empty here,
// because refreshFilters() fills it anew on each rebuild; the banner and the connect card are
// shown or hidden by rebuild().
void KeepTagsDialog::buildFilters(QVBoxLayout* column) {
    const auto& t = texts_->dialogs().keepTags();
    filterRow_ = new QWidget;
    filterRow_->setObjectName(QStringLiteral("filterRow"));
    filterLayout_ = new WrapRowLayout(filterRow_);
    filterLayout_->setContentsMargins(16, 0, 16, 0);
    column->addWidget(filterRow_);

    auto* actions = new QHBoxLayout;
    selectAll_ = material::button(t.all(), material::Kind::text);
    selectAll_->setObjectName(QStringLiteral("selectAll"));
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        model_.selectAll();
        rebuild();
    });
    actions->addWidget(selectAll_);
    fastest_ = material::button(t.selectFastest(fastestCount), material::Kind::text, Glyph::bolt);
    fastest_->setObjectName(QStringLiteral("selectFastest"));
    connect(fastest_, &QPushButton::clicked, this, [this] {
        model_.selectFastest();
        rebuild();
    });
    actions->addWidget(fastest_);
    clear_ = material::button(t.none(), material::Kind::text);
    clear_->setObjectName(QStringLiteral("clear"));
    connect(clear_, &QPushButton::clicked, this, [this] {
        model_.clear();
        rebuild();
    });
    actions->addWidget(clear_);
    actions->addStretch(1);
    shownCount_ = new QLabel;
    shownCount_->setObjectName(QStringLiteral("shownCount"));
    actions->addWidget(shownCount_);
    column->addLayout(actions);

    banner_ = tintedBox(QStringLiteral("asleepBanner"));
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->addWidget(keepTagsGlyph(Glyph::darkMode, 20, IconRole::primary));
    bannerText_ = new QLabel;
    bannerText_->setWordWrap(true);
    bannerRow->addWidget(bannerText_, 1);
    auto* wake = material::button(t.wake(), material::Kind::text, Glyph::lightMode);
    wake->setObjectName(QStringLiteral("wake"));
    // The wake-up is asynchronous, so the click only starts it. The banner disappears when a later
    // rebuild finds runs_->woken() true.
    connect(wake, &QPushButton::clicked, this, [this] { platform::startDetached(runs_->wake()); });
    bannerRow->addWidget(wake);
    column->addWidget(banner_);

    connectCard_ = tintedBox(QStringLiteral("connectCard"));
    auto* cardRow = new QHBoxLayout(connectCard_);
    cardRow->addWidget(keepTagsGlyph(Glyph::cloudOff, 24));
    auto* cardWords = new QVBoxLayout;
    auto* offlineTitle = new QLabel(t.offlineTitle());
    QFont bold = offlineTitle->font();
    bold.setBold(true);
    offlineTitle->setFont(bold);
    cardWords->addWidget(offlineTitle);
    cardWords->addWidget(new QLabel(t.offline()));
    cardRow->addLayout(cardWords, 1);
    auto* connecting = new QWidget;
    auto* connectingRow = new QHBoxLayout(connecting);
    auto* spinner = new QProgressBar;
    // An equal minimum and maximum turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setFixedWidth(40);
    spinner->setTextVisible(false);
    connectingRow->addWidget(spinner);
    connectingRow->addWidget(new QLabel(texts_->connection().connecting()));
    // The spinner block and the connect button share the end of the card, and rebuild() shows
    // exactly one of them.
    connecting_ = connecting;
    cardRow->addWidget(connecting);
    auto* connectButton = material::button(texts_->connection().connect(), material::Kind::filled, Glyph::power);
    connectButton->setObjectName(QStringLiteral("connect"));
    platform::ProviderContainer* box = &container_;
    // Captures the container and not the dialog, because the connection change may go on after the
    // dialog has closed.
    connect(connectButton, &QPushButton::clicked, this, [box] {
        platform::startDetached(box->notifier(connectionNotifierProvider).toggleConnection());
    });
    connectAction_ = connectButton;
    cardRow->addWidget(connectButton);
    column->addWidget(connectCard_);
}

// Puts the list and the "no match" label in one area, where rebuild() shows one or the other. The
// ping and speed buttons are children of that area but not in its layout, so they float above the
// tiles and placeFloatingButtons() has to position them.
void KeepTagsDialog::buildList(QVBoxLayout* column) {
    const auto& t = texts_->dialogs().keepTags();
    listArea_ = new QWidget;
    auto* stack = new QVBoxLayout(listArea_);
    stack->setContentsMargins(0, 0, 0, 0);
    // The callback asks runs_ whether a tag is being pinged, so runs_ must have been created
    // before this list.
    rows_ = new KeepTagsTileList(
        model_, [this](const QString& tag) { return runs_->beingPinged(tag); }, this);
    auto* delegate = new KeepTagsTileDelegate(this);
    delegate->setTranslations(texts_);
    delegate->setPingStyle(container_.read(proxyPingStyleNotifierProvider));
    list_ = new ProxyGridView(new ProxyGridModel(rows_, this), delegate);
    list_->setObjectName(QStringLiteral("pickList"));
    // Two columns from a width of 600 on, one below it: 600 gives 2, 599 gives 1.
    list_->setColumnsFor([](int width) { return width >= pickGridWideFrom ? 2 : 1; });
    list_->setAnimator(new ProxyTileAnimator(container_, list_, rows_));
    tileDelegate_ = delegate;
    rowMotion_ = new KeepTagsRowMotion(container_, list_);
    delegate->setRowMotion(rowMotion_);
    subscriptions_.push_back(followPinnedTags(container_, *rows_));
    // What a tap does depends on the part of the tile that was hit. The scanner and badge parts
    // leave the choice alone; every remaining part except none toggles the tag.
    connect(list_, &ProxyGridView::tileTapped, this, [this, delegate](const QString& tag, ProxyTileDelegate::Part part) {
        if (part == ProxyTileDelegate::Part::none)
            return;
        if (part == ProxyTileDelegate::Part::scanner) {
            // Revealing is state of the delegate and not of the model, so repainting the viewport
            // is enough and no rebuild is needed.
            delegate->toggleReveal(tag);
            list_->viewport()->update();
            return;
        }
        if (part == ProxyTileDelegate::Part::badge) {
            platform::startDetached(container_.notifier(dialogNotifierProvider).showInsecureProxyNote(model_.info(tag)));
            return;
        }
        model_.toggle(tag);
        rebuild();
    });
    // A press held, a right click or the menu key: the outbound's details.
    connect(list_, &ProxyGridView::tileHeld, this, [this](const QString& tag, ProxyTileDelegate::Part) {
        platform::startDetached(container_.notifier(dialogNotifierProvider).showProxyInfo(model_.info(tag)));
    });
    stack->addWidget(list_);
    noMatch_ = new QLabel(t.noMatch());
    noMatch_->setObjectName(QStringLiteral("noMatch"));
    noMatch_->setAlignment(Qt::AlignCenter);
    stack->addWidget(noMatch_);
    speedButton_ = material::iconButton(Glyph::speed, texts_->pages().proxies().speedTest().title(), listArea_);
    speedButton_->setObjectName(QStringLiteral("speedTest"));
    connect(speedButton_, &QToolButton::clicked, this, [this] { platform::startDetached(runs_->speedTest()); });
    pingButton_ = material::iconButton(Glyph::networkCheck, texts_->pages().proxies().testDelay(), listArea_);
    pingButton_->setObjectName(QStringLiteral("testDelay"));
    pingButton_->setIconSize(QSize(24, 24));
    pingButton_->setFixedSize(56, 56);
    connect(pingButton_, &QToolButton::clicked, this, [this] { platform::startDetached(runs_->ping()); });
    column->addWidget(listArea_, 1);
}

// The hint and the scrolling strip have the same stretch and take turns: refreshTray() shows the
// strip when some chosen tags are hidden by the filters, and the hint otherwise.
void KeepTagsDialog::buildTray(QVBoxLayout* column) {
    tray_ = new ChosenTrayBox(container_);
    auto* row = new QHBoxLayout(tray_);
    trayTitle_ = new QLabel;
    trayTitle_->setObjectName(QStringLiteral("trayTitle"));
    row->addWidget(trayTitle_);
    trayHint_ = new QLabel;
    trayHint_->setObjectName(QStringLiteral("trayHint"));
    trayHint_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(trayHint_, 1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("trayStrip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(40);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    trayStrip_ = scroll;
    row->addWidget(scroll, 1);
    column->addWidget(tray_);
}

// Handles three kinds of key. "*" is the group of other countries, a key starting with "+" is a
// bundle shown as the flags of its members, and anything else is a country code shown as flag and
// name. A code without a known name is shown as the code itself.
QString KeepTagsDialog::countryLabel(const QString& key) const {
    if (key == QLatin1String("*"))
        return texts_->dialogs().keepTags().otherCountries();
    if (key.startsWith(u'+')) {
        QStringList flags;
        for (const auto& code : model_.view().bundleMembers.value(key))
            flags.append(flagOf(code));
        return flags.join(QStringLiteral("  "));
    }
    return flagOf(key) + QStringLiteral("  ") + countryName(key).value_or(key);
}

// Builds a filter button whose popup lists options with check boxes and counts. searchable also
// decides the kind of facet: true means countries, with a search field and country labels, false
// means protocols, whose keys are shown as they are. onChange receives the whole new selection,
// not the single change.
QWidget* KeepTagsDialog::facetButton(const QString& title, const QString& anyLabel, Glyph glyph,
                                     const std::vector<FacetOption>& options, const QStringList& selected,
                                     bool searchable, std::function<void(QStringList)> onChange) {
    const bool isRegion = searchable;
    const auto labelOf = [this, isRegion](const QString& key) { return isRegion ? countryLabel(key) : key; };
    QString label = title;
    // One selected key is shown by its label; with more, the first is followed by the number of
    // others, so three selected keys read as the first label and "+2".
    if (selected.size() == 1)
        label = labelOf(selected.first());
    else if (selected.size() > 1)
        label = labelOf(selected.first()) + QStringLiteral(" +") + QString::number(selected.size() - 1);
    auto* button = material::button(label + QStringLiteral("  ▾"), material::Kind::chip);
    button->setObjectName(isRegion ? QStringLiteral("regionFacet") : QStringLiteral("protocolFacet"));
    button->setCheckable(true);
    button->setChecked(!selected.isEmpty());
    if (selected.isEmpty())
        button->setIcon(AppIcons::icon(glyph));
    // Options and selection are captured by copy, so the popup works on the state from when the
    // button was made.
    connect(button, &QPushButton::clicked, this, [=, this] {
        // A click flips a checkable button by itself. This puts it back to showing whether
        // something is selected, since opening the popup changes nothing yet.
        button->setChecked(!selected.isEmpty());
        auto* content = new QWidget;
        auto* menuColumn = new QVBoxLayout(content);
        menuColumn->setContentsMargins(8, 8, 8, 8);
        QLineEdit* find = nullptr;
        if (searchable) {
            // Starts with the last search text, which is kept in the dialog because this field and
            // its popup are created anew on each click.
            find = new QLineEdit(regionSearch_);
            find->setPlaceholderText(title);
            find->addAction(AppIcons::icon(Glyph::search), QLineEdit::LeadingPosition);
            find->setFixedWidth(220);
            menuColumn->addWidget(find);
        }
        auto* any = material::button(anyLabel, material::Kind::text, Glyph::close);
        menuColumn->addWidget(any);
        auto* entries = new QListWidget;
        entries->setFrameShape(QFrame::NoFrame);
        entries->setMinimumWidth(260);
        entries->setMaximumHeight(300);
        menuColumn->addWidget(entries);
        // Shared between the popup's handlers and kept apart from the button: onChange leads to a
        // rebuild that replaces the button, while the open popup goes on collecting ticks here.
        auto current = std::make_shared<QStringList>(selected);
        const auto fill = [=, this] {
            // Filling the list changes items, which would emit itemChanged. Without the blocker,
            // ticking an already selected option here would append its key a second time and call
            // onChange while the list is being filled.
            const QSignalBlocker blocker(entries);
            entries->clear();
            const QString query = find ? find->text().trimmed().toLower() : QString();
            for (const auto& option : options) {
                // Countries are matched against the model's search text and protocols against
                // their key, both in lower case. An option left out by the search stays in
                // current, so searching does not drop a selection.
                if (!query.isEmpty() && !(isRegion ? model_.countrySearchText(option.key) : option.key).toLower().contains(query))
                    continue;
                auto* item = new QListWidgetItem(labelOf(option.key) + QStringLiteral("   ") +
                                                 QString::number(option.count), entries);
                // The visible text also holds the label and the count, so the bare key is stored
                // apart for the itemChanged handler.
                item->setData(Qt::UserRole, option.key);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                item->setCheckState(current->contains(option.key) ? Qt::Checked : Qt::Unchecked);
            }
        };
        fill();
        if (find) {
            connect(find, &QLineEdit::textChanged, content, [this, fill](const QString& text) {
                regionSearch_ = text;
                fill();
            });
        }
        connect(any, &QPushButton::clicked, content, [=] {
            // Cleared before fill(), which reads the ticks from current. As fill() blocks the
            // list's signals, onChange has to be called explicitly.
            current->clear();
            fill();
            onChange({});
        });
        connect(entries, &QListWidget::itemChanged, content, [=](QListWidgetItem* item) {
            const QString key = item->data(Qt::UserRole).toString();
            if (item->checkState() == Qt::Checked)
                current->append(key);
            else
                current->removeAll(key);
            onChange(*current);
        });
        popupUnder(button, content);
    });
    return button;
}

// Throws away the filter buttons and creates them again from the model, so their counts, ticks and
// labels need no separate updating. Chips that do not apply at the moment are simply not created.
void KeepTagsDialog::refreshFilters() {
    const auto& t = texts_->dialogs().keepTags();
    const auto& view = model_.view();
    const auto& choices = model_.choices();
    // A rebuild can come from the clicked signal of one of these very buttons, so they are deleted
    // later and not on the spot. Hiding them first keeps the old ones from showing next to their
    // replacements until then. The layout item is separate from its widget and is deleted at once.
    while (QLayoutItem* item = filterLayout_->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    const auto chip = [this](const QString& name, const QString& label, Glyph glyph, bool selected,
                             std::function<void()> onTap) {
        auto* button = material::button(label, material::Kind::chip);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setChecked(selected);
        button->setIcon(AppIcons::icon(selected ? Glyph::check : glyph));
        connect(button, &QPushButton::clicked, this, [onTap] { onTap(); });
        filterLayout_->addWidget(button);
    };
    chip(QStringLiteral("chosenChip"), withCount(t.statusChosen(), int(choices.chosen.size())), Glyph::checkCircle,
         choices.showChosen, [this] {
             model_.switchShowChosen();
             rebuild();
         });
    if (view.isLive) {
        chip(QStringLiteral("answeringChip"), withCount(t.statusAnswering(), view.answeringCount), Glyph::networkCheck,
             choices.statusPick.contains(KeepTagsStatus::answering), [this] {
                 // flipStatus() stands first so that the flip takes place whatever the second
                 // condition says. Only when it returns true on a live group are the loaded but
                 // untested tags pinged, and the ping is started before the rebuild.
                 if (model_.flipStatus(KeepTagsStatus::answering) && model_.view().isLive)
                     platform::startDetached(runs_->pingTags(model_.untestedLoaded()));
                 rebuild();
             });
    }
    if (view.pausedCount > 0) {
        chip(QStringLiteral("asleepChip"), withCount(t.statusPaused(), view.asleepCount), Glyph::darkMode,
             choices.statusPick.contains(KeepTagsStatus::paused), [this] {
                 model_.flipStatus(KeepTagsStatus::paused);
                 rebuild();
             });
    }
    if (!view.protocolOptions.empty()) {
        // The false here and the true below select the protocol and the country form of
        // facetButton().
        filterLayout_->addWidget(facetButton(t.protocol(), t.anyProtocol(), Glyph::lan, view.protocolOptions,
                                             choices.protocolPick, false, [this](QStringList pick) {
                                                 model_.setProtocolPick(std::move(pick));
                                                 rebuild();
                                             }));
    }
    if (!view.countryOptions.empty()) {
        filterLayout_->addWidget(facetButton(t.country(), t.anyCountry(), Glyph::publicGlobe, view.countryOptions,
                                             choices.countryPick, true, [this](QStringList pick) {
                                                 model_.setCountryPick(std::move(pick));
                                                 rebuild();
                                             }));
    }
}

// Shows how many tags are chosen and offers a removable chip for each chosen tag the current
// filters hide, so that a choice out of sight can still be seen and undone.
void KeepTagsDialog::refreshTray() {
    const auto& t = texts_->dialogs().keepTags();
    const int chosen = int(model_.choices().chosen.size());
    const auto& hidden = model_.view().hiddenChosen;
    trayTitle_->setText(QStringLiteral("✓ ") + withCount(t.statusChosen(), chosen));
    tray_->setStrong(chosen > 0);
    // buildTray() stores a QScrollArea in trayStrip_, and this cast relies on that.
    auto* scroll = static_cast<QScrollArea*>(trayStrip_);
    scroll->setVisible(!hidden.isEmpty());
    trayHint_->setVisible(hidden.isEmpty());
    trayHint_->setText(chosen > 0 ? t.allShown() : t.chosenHint());
    if (hidden.isEmpty()) {
        delete scroll->takeWidget();
        return;
    }
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new QLabel(t.notShown()));
    const bool dark = currentScheme(palette()).brightness == Brightness::dark;
    for (const auto& tag : hidden) {
        const auto info = model_.info(tag);
        // Falls back to the name derived from the tag when the display name comes out empty, so no
        // chip is left without a text.
        QString text = shownTag(info.tag_display());
        if (text.isEmpty())
            text = outsideName(tag);
        // Shortened to 200 pixels before the delay is added, so a long name cannot push the number
        // out of the chip.
        text = fontMetrics().elidedText(text, Qt::ElideRight, 200);
        if (isValidDelay(info.url_test_delay()))
            text += QStringLiteral("  ") + QString::number(info.url_test_delay());
        auto* chipButton = material::button(text, material::Kind::chip, Glyph::close);
        chipButton->setObjectName(QStringLiteral("hiddenChosen"));
        // A button draws its icon on the leading side; turning the direction round puts the close
        // glyph on the right, after the name.
        chipButton->setLayoutDirection(Qt::RightToLeft);
        Q_UNUSED(dark);
        if (model_.paused(tag)) {
            auto* faded = new QGraphicsOpacityEffect(chipButton);
            faded->setOpacity(0.6);
            chipButton->setGraphicsEffect(faded);
        }
        // The tag is copied into the handler, because toggling changes the model from which the
        // hidden list comes. These tags are all chosen, so the toggle removes them.
        connect(chipButton, &QPushButton::clicked, this, [this, tag] {
            model_.toggle(tag);
            rebuild();
        });
        row->addWidget(chipButton);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
}

// Brings every widget in line with the model and the connection status, and changes neither. It
// needs all four build methods to have run. Handlers change the model first and call this
// afterwards; calling it the other way round would show the previous state.
void KeepTagsDialog::rebuild() {
    const auto& t = texts_->dialogs().keepTags();
    const auto& view = model_.view();
    const auto& choices = model_.choices();
    const ColorScheme scheme = currentScheme(palette());
    countPill_->setText(QStringLiteral("<b style='color:%1'>%2</b> <span style='color:%3'>/ %4</span>")
                            .arg(scheme.primary.name())
                            .arg(choices.chosen.size())
                            .arg(scheme.onSurfaceVariant.name())
                            .arg(model_.allTags().size()));
    refreshFilters();
    selectAll_->setEnabled(!view.shown.isEmpty());
    fastest_->setVisible(view.isLive);
    clear_->setEnabled(!choices.chosen.isEmpty());
    shownCount_->setText(t.shown(qint64(view.shown.size())));
    // Shown for a live group with at least one paused outbound, until a wake-up has been made.
    banner_->setVisible(view.isLive && view.pausedCount >= 1 && !runs_->woken());
    bannerText_->setText(t.paused(view.pausedCount));
    connectCard_->setVisible(!view.isLive);
    const auto status = container_.read(connectionNotifierProvider);
    // Any known status other than Disconnected counts as connecting. While no status is known the
    // result is false, so the connect button is offered and not the spinner.
    const bool connecting = status.valueOrNull() && !status.valueOrNull()->is<Disconnected>();
    connecting_->setVisible(connecting);
    connectAction_->setVisible(!connecting);
    // The rows are refreshed before the row motion follows the model.
    rows_->refresh();
    if (rowMotion_)
        rowMotion_->follow(model_);
    list_->setVisible(!view.shown.isEmpty());
    noMatch_->setVisible(view.shown.isEmpty());
    speedButton_->setVisible(view.isLive);
    pingButton_->setVisible(view.isLive);
    // The speed test can also run on chosen live tags, so it stays available when the filters hide
    // every live tile. The ping covers only what is shown and needs a live tile there.
    speedButton_->setEnabled(!view.shownLive.isEmpty() || !view.chosenLive.isEmpty());
    pingButton_->setEnabled(!view.shownLive.isEmpty());
    refreshTray();
    confirm_->setText(t.run(qint64(choices.chosen.size())));
    // An empty choice cannot be confirmed.
    confirm_->setEnabled(!choices.chosen.isEmpty());
    placeFloatingButtons();
}

// Places the ping button 16 from the bottom and the trailing edge, with the speed button centred 8
// above it. The guard covers a call made before buildList() has created the area.
void KeepTagsDialog::placeFloatingButtons() {
    if (!listArea_)
        return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In an area of 700x500 with a ping button of 56 and a speed button of 40, left to right gives
    // x = 628 and 636, right to left gives 16 and 24. The y positions are 428 and 380.
    const int x = rtl ? 16 : listArea_->width() - 16 - pingButton_->width();
    pingButton_->move(x, listArea_->height() - 16 - pingButton_->height());
    const int speedX = rtl ? 16 + (pingButton_->width() - speedButton_->width()) / 2
                           : x + (pingButton_->width() - speedButton_->width()) / 2;
    speedButton_->move(speedX, pingButton_->y() - 8 - speedButton_->height());
    // The list is a sibling in the same area, so the buttons are raised to stay above it.
    pingButton_->raise();
    speedButton_->raise();
}

// No layout moves the floating buttons, so they are placed again whenever the dialog changes size.
void KeepTagsDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeFloatingButtons();
}
