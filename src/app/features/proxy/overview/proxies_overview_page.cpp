/*
 * Builds the proxies page and keeps it in step with the providers. State flows in through the
 * listeners held in subscriptions_: showState() picks the visible body page and hands the group to
 * the list model, the keep-top card and the buttons. Actions flow out to the notifier as detached
 * coroutines, and their results come back as new state. The two floating buttons lie outside the
 * layouts, so placeButtons() must run after whatever moves or hides the widgets around them.
 * Listeners that fire at once need their widgets built first, which fixes the constructor's order.
 */
#include "features/proxy/overview/proxies_overview_page.h"
#include "features/proxy/widget/keep_top/keep_top_footer.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/preferences/preferences.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/utils/clock_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/theme/widget/material_controls.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/model/proxy_list_model.h"
#include "features/proxy/model/proxy_tile_look.h"
#include "features/proxy/overview/floating_button.h"
#include "features/proxy/widget/pinned_tags.h"
#include "features/proxy/widget/proxy_grid_model.h"
#include "features/proxy/widget/proxy_grid_view.h"
#include "features/proxy/widget/proxy_tile_animator.h"
#include "gen/translations.h"
#include "state/providers.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Indexes into body_, so the order must match the order in which the constructor adds the pages.
enum BodyPage { loadingPage, errorPage, messagePage, listPage };
// The order of the sort menu's entries; applyTexts() walks it again to find each entry's text.
constexpr ProxiesSort sortOrder[] = {ProxiesSort::unsorted, ProxiesSort::name,   ProxiesSort::delay,
                                     ProxiesSort::usage,    ProxiesSort::upload, ProxiesSort::download};
} // namespace

ProxiesOverviewPage::ProxiesOverviewPage(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , texts_(dialog_support::textsOf(container)) {
    setObjectName(u"proxies"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    // Safe to call this early in the constructor only because the listeners it registers touch
    // nothing but the bar's own menus.
    buildBar(bar);
    outer->addWidget(bar);

    body_ = new QStackedWidget(this);
    auto* loading = new QWidget(body_);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new BusyIndicator(BusyIndicator::Shape::circle, loading);
    spinner->setObjectName(u"loading"_s);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    body_->addWidget(loading);

    auto* error = new QWidget(body_);
    auto* errorLayout = new QVBoxLayout(error);
    errorLayout->setContentsMargins(24, 24, 24, 24);
    errorLayout->addStretch();
    errorText_ = new QLabel(error);
    errorText_->setObjectName(u"loadFailed"_s);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    errorLayout->addWidget(errorText_);
    errorLayout->addSpacing(12);
    retry_ = material::button(QString(), material::Kind::text, error);
    retry_->setObjectName(u"retry"_s);
    // Invalidating the provider runs its build again, which subscribes to the core anew; the new
    // state returns through the listener below.
    connect(retry_, &QPushButton::clicked, this, [this] { container_.invalidate(proxiesOverviewNotifierProvider); });
    errorLayout->addWidget(retry_, 0, Qt::AlignCenter);
    errorLayout->addStretch();
    body_->addWidget(error);

    message_ = new QLabel(body_);
    message_->setObjectName(u"message"_s);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    body_->addWidget(message_);

    list_ = new ProxyListModel(this);
    list_->followWaits(*container_.read(clockProvider));
    gridModel_ = new ProxyGridModel(list_, this);
    delegate_ = new ProxyTileDelegate(this);
    delegate_->setTranslations(texts_);
    grid_ = new ProxyGridView(gridModel_, delegate_, body_);
    grid_->setAnimator(new ProxyTileAnimator(container_, grid_, list_));
    // The view calls the factory when it needs the header. The height of 48 fits the toggle alone
    // and is set again by the sleeping-proxies listener below.
    grid_->setRestingHeader([this] { return makeRestingHeader(); }, 48);
    connect(grid_, &ProxyGridView::tileTapped, this, &ProxiesOverviewPage::onTapped);
    connect(grid_, &ProxyGridView::tileHeld, this, &ProxiesOverviewPage::onHeld);
    body_->addWidget(grid_);
    // The list's room for the buttons follows where the list lies.
    grid_->installEventFilter(this);
    outer->addWidget(body_, 1);
    keepTop_ = new KeepTopFooter(container_, this);
    // The card can appear, vanish or change its height without the page being resized, and the
    // buttons have to make way for it.
    keepTop_->installEventFilter(this);
    // Centred between stretches rather than by alignment, so the page gives the card the height its wrapped notes
    // take at the card's own width.
    auto* keepTopRow = new QHBoxLayout;
    keepTopRow->addStretch();
    keepTopRow->addWidget(keepTop_);
    keepTopRow->addStretch();
    outer->addLayout(keepTopRow);

    // A child of the page and in no layout: placeButtons() sets its position. Its texts are empty
    // until applyTexts() runs.
    speedTest_ = new FloatingButton(Glyph::speed, 40, 26, QString(), this);
    speedTest_->setObjectName(u"speedTest"_s);
    connect(speedTest_, &QAbstractButton::clicked, this, &ProxiesOverviewPage::openSpeedTest);
    testDelay_ = new FloatingButton(Glyph::bolt, 56, 24, QString(), this);
    testDelay_->setObjectName(u"testDelay"_s);
    // This button stays visible without a group, so a click can come at any time; urlTest() itself
    // sends nothing while the state is loading or failed.
    connect(testDelay_, &QAbstractButton::clicked, this,
            [this] {
                list_->waitAgain();
                platform::startDetached(notifier().urlTest(u"select"_s));
            });

    subscriptions_.push_back(container_.listen(
        proxyPingStyleNotifierProvider,
        [this](const ProxyPingStyle& style) {
            // The animator needs both styles, and the old one is still in the delegate: setting
            // the new one first would leave nothing to switch from.
            grid_->animator()->switchStyle(delegate_->pingStyle(), style);
            delegate_->setPingStyle(style);
            grid_->viewport()->update();
        },
        {.fireImmediately = true}));
    subscriptions_.push_back(container_.listen(
        Preferences::showSleepingProxies,
        [this](const bool& show) {
            // Set before the header is made, since makeRestingHeader() reads it for the toggle's
            // text and the hint. With the sleeping proxies shown, the header grows from 48 to 92
            // to hold that hint.
            showResting_ = show;
            gridModel_->setShowResting(show);
            grid_->setRestingHeaderHeight(show ? 92 : 48);
            // The row is negative when the model has no header; otherwise the widget in place
            // still shows the old wording and is replaced.
            if (const int header = gridModel_->restingHeaderRow(); header >= 0)
                grid_->setIndexWidget(gridModel_->index(header, 0), makeRestingHeader());
        },
        {.fireImmediately = true}));
    // The pin badges: the pinned tags of an active profile that keeps only its top proxies.
    subscriptions_.push_back(followPinnedTags(container_, *list_));
    // The running state is not part of the group's state, yet it decides which message an empty
    // page shows, so the current state is shown again.
    subscriptions_.push_back(container_.listen(
        serviceRunningProvider, [this](const bool&) { showState(container_.read(proxiesOverviewNotifierProvider)); }));
    // Fires at once and so fills the page for the first time; showState() uses the list, the card
    // and both buttons, which all exist by now.
    subscriptions_.push_back(container_.listen(
        proxiesOverviewNotifierProvider,
        [this](const platform::AsyncValue<ProxiesGroup>& state) { showState(state); }, {.fireImmediately = true}));
    // A new language: every text again, as the other pages do.
    subscriptions_.push_back(listenForNewTexts(
        container_, [this] { return texts_; },
        [this](std::shared_ptr<const Translations> texts) {
            texts_ = std::move(texts);
            applyTexts();
        }));
    // Also needed on the first run: the retry button, the error text and the floating buttons were
    // created without texts.
    applyTexts();
    placeButtons();
}

void ProxiesOverviewPage::applyTexts() {
    const auto& proxies = texts_->pages().proxies();
    title_->setText(proxies.title());
    grid_->setAccessibleName(proxies.title());
    back_->setToolTip(texts_->common().close());
    sort_->setToolTip(proxies.sort());
    for (auto* action : sortMenu_->actions()) {
        for (const ProxiesSort sort : sortOrder) {
            // Entries are matched by object name, "sort_" and the enum's name, because their
            // visible text changes with the language.
            if (action->objectName() == u"sort_"_s + enumName(sort))
                action->setText(present(sort, *texts_));
        }
    }
    more_->setToolTip(texts_->common().showMore());
    signal_->setText(proxies.signalStyle());
    errorText_->setText(proxies.loadFailed());
    retry_->setText(texts_->connection().tapToRetry());
    for (FloatingButton* button : {speedTest_, testDelay_}) {
        const QString tip = button == speedTest_ ? proxies.speedTest().title() : proxies.testDelay();
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
    delegate_->setTranslations(texts_);
    grid_->viewport()->update();
    // The header's texts are fixed when it is made, so a new language needs a new header.
    if (const int header = gridModel_->restingHeaderRow(); header >= 0)
        grid_->setIndexWidget(gridModel_->index(header, 0), makeRestingHeader());
    // The message label gets its text in showState(), in whichever language texts_ now holds.
    showState(container_.read(proxiesOverviewNotifierProvider));
}

ProxiesOverviewPage::~ProxiesOverviewPage() = default;

ProxiesOverviewNotifier& ProxiesOverviewPage::notifier() const {
    return container_.notifier(proxiesOverviewNotifierProvider);
}

void ProxiesOverviewPage::buildBar(QWidget* bar) {
    const auto& proxies = texts_->pages().proxies();
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 8, 8, 8);
    // The page sits above home: back goes there.
    back_ = material::iconButton(layoutDirection() == Qt::RightToLeft ? Glyph::arrowForward : Glyph::arrowBack,
                                 texts_->common().close(), bar);
    back_->setObjectName(u"back"_s);
    connect(back_, &QToolButton::clicked, this, [this] { leavePage(container_); });
    layout->addWidget(back_);
    layout->addSpacing(4);
    title_ = new QLabel(bar);
    title_->setObjectName(u"pageTitle"_s);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title_->setFont(titleFont);
    // The stretch gives the title all spare width and pushes the actions to the bar's end.
    layout->addWidget(title_, 1);

    sort_ = material::iconButton(Glyph::sort, proxies.sort(), bar);
    sort_->setObjectName(u"sortMenu"_s);
    auto* sortMenu = new QMenu(sort_);
    sortMenu_ = sortMenu;
    // An action group is exclusive by default: checking one order unchecks the one before.
    auto* sorts = new QActionGroup(sortMenu);
    for (const ProxiesSort sort : sortOrder) {
        auto* action = sortMenu->addAction(present(sort, *texts_));
        action->setObjectName(u"sort_"_s + enumName(sort));
        action->setCheckable(true);
        sorts->addAction(action);
        // Only the stored order is changed here. The check mark follows through the listener
        // below, and the list through the notifier, which watches the same provider.
        connect(action, &QAction::triggered, this, [this, sort] {
            platform::startDetached(container_.notifier(proxiesSortNotifierProvider).update(sort));
        });
    }
    sort_->setMenu(sortMenu);
    sort_->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(new KeepTopAction(container_, bar));
    layout->addWidget(sort_);
    // Keeps the marks right when the order changes elsewhere too. setChecked() does not emit
    // triggered(), so this does not write the order back.
    subscriptions_.push_back(container_.listen(
        proxiesSortNotifierProvider,
        [sortMenu](const ProxiesSort& current) {
            for (auto* action : sortMenu->actions())
                action->setChecked(action->objectName() == u"sort_"_s + enumName(current));
        },
        {.fireImmediately = true}));

    more_ = material::iconButton(Glyph::moreVert, texts_->common().showMore(), bar);
    more_->setObjectName(u"moreMenu"_s);
    auto* moreMenu = new QMenu(more_);
    auto* signal = moreMenu->addAction(proxies.signalStyle());
    signal_ = signal;
    signal->setObjectName(u"signalStyle"_s);
    signal->setCheckable(true);
    // As with the sort order, the action only toggles the stored style; its mark and the tiles are
    // updated by the listeners on that provider.
    connect(signal, &QAction::triggered, this,
            [this] { platform::startDetached(container_.notifier(proxyPingStyleNotifierProvider).toggle()); });
    subscriptions_.push_back(container_.listen(
        proxyPingStyleNotifierProvider,
        [signal](const ProxyPingStyle& style) { signal->setChecked(style == ProxyPingStyle::signal); },
        {.fireImmediately = true}));
    more_->setMenu(moreMenu);
    more_->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(more_);
    layout->addSpacing(8);
}

void ProxiesOverviewPage::showState(const platform::AsyncValue<ProxiesGroup>& state) {
    const auto& proxies = texts_->pages().proxies();
    ProxiesGroup group;
    // The order of the cases matters. An error wins even over a value kept from before. A group
    // wins over loading, so a refresh leaves the list in place. The spinner is for loading with no
    // value at all, and what remains is a loaded null: no group to show.
    if (state.hasError()) {
        body_->setCurrentIndex(errorPage);
    } else if (const auto* value = state.valueOrNull(); value && *value) {
        group = *value;
        body_->setCurrentIndex(listPage);
    } else if (state.isLoading() && !state.valueOrNull()) {
        body_->setCurrentIndex(loadingPage);
    } else {
        // With the service running the list is merely empty; otherwise the user is told to connect
        // first.
        message_->setText(container_.read(serviceRunningProvider) ? proxies.empty() : proxies.connectToSeeProxies());
        body_->setCurrentIndex(messagePage);
    }
    delegate_->setQuiet(group && group->keepTopPicking());
    // `group` is set only in the list case, so on the other body pages the model and the card are
    // cleared and the speed test button hides with them.
    list_->setGroup(group);
    keepTop_->setGroup(group ? group->message() : nullptr);
    speedTest_->setVisible(group != nullptr);
    // Comes last, because the placement depends on whether the list, the card and the speed test
    // button are visible.
    placeButtons();
}

// Null when the list no longer has the tag. The pointer leads to the model's outbound, so use it
// at once and do not keep it past the next setGroup().
const kcore::OutboundInfo* ProxiesOverviewPage::outboundOf(const QString& tag) const {
    const int row = list_->rowOf(tag.toStdString());
    return row < 0 ? nullptr : &list_->outbound(row);
}

void ProxiesOverviewPage::onTapped(const QString& tag, ProxyTileDelegate::Part part) {
    const auto* info = outboundOf(tag);
    // The view reports a tag, not a row; a group that arrived since may have dropped it, and the
    // tap then does nothing.
    if (!info)
        return;
    switch (part) {
    case ProxyTileDelegate::Part::none:
    case ProxyTileDelegate::Part::scanner:
        return;
    case ProxyTileDelegate::Part::row:
        if (list_->group())
            platform::startDetached(notifier().changeProxy(QString::fromStdString(list_->group()->tag()), tag));
        return;
    case ProxyTileDelegate::Part::delay:
        // Only the tapped tile waits again, unlike the floating button, which names no tags.
        list_->waitAgain({tag.toStdString()});
        platform::startDetached(notifier().urlTest(tag));
        return;
    case ProxyTileDelegate::Part::chip: {
        // Both may be set. The two tests are then started without waiting for each other, whereas
        // speedTest() runs the upload after the download.
        const auto actions = chipTapActions(*info);
        if (actions.download)
            platform::startDetached(notifier().downloadTest(tag));
        if (actions.upload)
            platform::startDetached(notifier().uploadTest(tag));
        return;
    }
    case ProxyTileDelegate::Part::badge:
        platform::startDetached(container_.notifier(dialogNotifierProvider).showInsecureProxyNote(*info));
        return;
    }
}

// Holding means something else than tapping: on the delay it runs an upload test, on the chip at
// most a download test, and anywhere else it opens the outbound's details.
void ProxiesOverviewPage::onHeld(const QString& tag, ProxyTileDelegate::Part part) {
    const auto* info = outboundOf(tag);
    if (!info)
        return;
    switch (part) {
    case ProxyTileDelegate::Part::delay:
        platform::startDetached(notifier().uploadTest(tag));
        return;
    case ProxyTileDelegate::Part::chip:
        if (chipLongPressActions(*info).download)
            platform::startDetached(notifier().downloadTest(tag));
        return;
    default:
        platform::startDetached(container_.notifier(dialogNotifierProvider).showProxyInfo(*info));
        return;
    }
}

void ProxiesOverviewPage::openSpeedTest() {
    const auto group = list_->group();
    if (!group)
        return;
    int count = 0;
    // Adds 1 for each outbound that is neither a group nor resting, the same rule by which
    // speedTestAll() picks its candidates, so the dialog counts what can be tested.
    for (const auto& item : group->items())
        count += !item.is_group() && !item.resting();
    QPointer<ProxiesOverviewPage> self(this);
    auto& dialogs = container_.notifier(dialogNotifierProvider);
    // The lambda captures nothing and takes the page and the task as parameters: those are copied
    // into the coroutine's frame, while captures would vanish with the temporary lambda at the end
    // of this statement.
    platform::startDetached([](QPointer<ProxiesOverviewPage> page, QCoro::Task<bool> asking) -> QCoro::Task<void> {
        const bool start = co_await asking;
        // The page may have been closed while the dialog was open. The test reads its direction,
        // size and limit from the stored options, so the dialog only has to return whether to
        // start.
        if (page && start)
            co_await page->notifier().speedTestAll();
    }(self, dialogs.showSpeedTest(count)));
}

// Makes a new, parentless header on every call, with the texts and state of that moment. The
// caller passes it on to the view, which takes ownership and deletes the header it replaces.
QWidget* ProxiesOverviewPage::makeRestingHeader() {
    const auto& keepTop = texts_->pages().proxies().keepTop();
    auto* header = new QWidget;
    header->setObjectName(u"restingHeader"_s);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(16, 4, 16, 4);
    layout->setSpacing(2);
    const QString text = showResting_ ? keepTop.restingHide() : keepTop.restingShow(gridModel_->restingCount());
    auto* toggle = material::button(text, material::Kind::text, showResting_ ? Glyph::unfoldLess : Glyph::unfoldMore,
                                    header);
    toggle->setObjectName(u"restingToggle"_s);
    connect(toggle, &QPushButton::clicked, this, [this] {
        // Writes only the preference; its listener in the constructor then switches the rows, the
        // header's height and the header itself.
        platform::startDetached(container_.notifier(Preferences::showSleepingProxies).update(!showResting_));
    });
    layout->addWidget(toggle, 0, Qt::AlignLeading);
    if (showResting_) {
        auto* hint = new QLabel(keepTop.restingHint(), header);
        hint->setObjectName(u"restingHint"_s);
        hint->setWordWrap(true);
        hint->setContentsMargins(12, 0, 0, 0);
        QFont small = hint->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        hint->setFont(small);
        hint->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(hint);
    }
    return header;
}

void ProxiesOverviewPage::placeButtons() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int margin = 16;
    // On a page 400 wide and 600 high, read left to right, the 56 px button gets x = 400 - 16 - 56
    // = 328 and, without a card, y = 600 - 16 - 56 = 528.
    const int x = rtl ? margin : width() - margin - testDelay_->width();
    // Above the keep-top card where the card reaches under the buttons (a narrow window): its "Change" stays free.
    int bottom = height() - margin;
    // isVisibleTo() ignores whether the page itself is on screen yet, so the placement is right
    // before the first show as well.
    if (keepTop_->isVisibleTo(this)) {
        const QRect card = keepTop_->geometry();
        // Only a card that overlaps the button's columns lifts it: with the card's top at 500 the
        // button ends at 492, 8 px above. In a wide window the centred card ends before them and
        // the button stays in the corner.
        if (card.right() >= x && card.left() <= x + testDelay_->width())
            bottom = std::min(bottom, card.top() - 8);
    }
    const int y = bottom - testDelay_->height();
    testDelay_->move(x, y);
    // Centres the small button over the large one: (56 - 40) / 2 shifts it by 8. It sits 12 px
    // above.
    const int smallX = rtl ? margin + (testDelay_->width() - speedTest_->width()) / 2
                           : x + (testDelay_->width() - speedTest_->width()) / 2;
    speedTest_->move(smallX, y - 12 - speedTest_->height());
    // The buttons overlap their siblings, so they have to be last in the stacking order to be seen
    // and clicked.
    speedTest_->raise();
    testDelay_->raise();
    // Lifted over the list (a narrow window, the keep-top card under them), the buttons would cover the delays at
    // the tiles' end: the tiles end before them.
    const QRect buttons =
        speedTest_->isVisibleTo(this) ? testDelay_->geometry().united(speedTest_->geometry()) : testDelay_->geometry();
    // The grid lies inside the stacked widget, so its rectangle is mapped to the page's
    // coordinates before it is compared with the buttons.
    const QRect list(grid_->mapTo(this, QPoint(0, 0)), grid_->size());
    const bool over = grid_->isVisibleTo(this) && buttons.intersects(list);
    // QRect's right() is the last pixel inside, hence the 1; the 8 is a gap. With the list's right
    // at 399 and the buttons' left at 328 the room is 71 + 1 + 8 = 80. Without an overlap it goes
    // back to 0 and the tiles use the full width.
    grid_->setTrailingRoom(over ? (rtl ? buttons.right() - list.left() : list.right() - buttons.left()) + 1 + 8 : 0);
}

void ProxiesOverviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

bool ProxiesOverviewPage::eventFilter(QObject* watched, QEvent* event) {
    // Only watches: the event goes on to the base class and still reaches the widget.
    if (watched == keepTop_ || watched == grid_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            placeButtons();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProxiesOverviewPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The buttons sit at the trailing edge, so a switched direction moves them to the other side
    // although no size has changed.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeButtons();
}
