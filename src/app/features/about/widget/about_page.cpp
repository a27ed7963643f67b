/*
 * The page builds its widgets once and keeps the changing parts current through subscriptions on
 * the provider container. The constructor lays out the bar, the scrolling body and the header,
 * then has buildRows fill the list. A clicked row reads what it needs from the container at that
 * moment and opens something or starts work it does not wait for. The outcome of an update check
 * does not come back to the row: it arrives as a state change, which react() turns into a toast or
 * a dialog.
 */
#include "features/about/widget/about_page.h"

#include "async/detached.h"
#include "core/app_info/app_info_provider.h"
#include "core/directories/app_directories.h"
#include "core/preferences/preferences.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/app_router/helper/active_breakpoint_notifier.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"
#include "core/utils/uri_utils.h"
#include "core/widget/glyph_label.h"
#include "core/widget/logo_view.h"
#include "core/model/error_presenter.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/widget/progress_ring.h"
#include "features/app_update/notifier/app_update_notifier.h"
#include "features/common/widget/pref_tile.h"
#include "features/intro/project_links.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

void open(platform::ProviderContainer& container, const QUrl& url) {
    dialog_support::openLink(container, url);
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

// The container is held by reference and captured the same way in the click handlers, so it must
// outlive the page.
AboutPage::AboutPage(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(u"about"_s);
    const auto texts = dialog_support::textsOf(container);
    const auto& about = texts->pages().about();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Top bar: back (home, or settings below 600 where the page lies over it), title, the menu.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 8, 8, 8);
    // Back points against the reading direction, so a right-to-left layout takes the forward
    // arrow. The direction is read once, when the page is built.
    back_ = material::iconButton(layoutDirection() == Qt::RightToLeft ? Glyph::arrowForward : Glyph::arrowBack,
                                 texts->common().close(), this);
    back_->setObjectName(u"back"_s);
    connect(back_, &QToolButton::clicked, this, [&container] { leavePage(container); });
    bar->addWidget(back_);
    auto* title = new QLabel(about.title(), this);
    title->setObjectName(u"pageTitle"_s);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title->setFont(titleFont);
    bar->addSpacing(8);
    bar->addWidget(title, 1);
    auto* more = material::iconButton(Glyph::moreVert, texts->common().addToClipboard(), this);
    more->setObjectName(u"menu"_s);
    auto* menu = new QMenu(more);
    auto* copy = menu->addAction(AppIcons::icon(Glyph::contentCopy), texts->common().addToClipboard());
    connect(copy, &QAction::triggered, this, [&container] {
        // Read on the click, so information that arrived after the page was built is copied too.
        // While there is none, the click does nothing.
        const auto info = container.read(appInfoProvider);
        if (const auto* entity = info.valueOrNull())
            dialog_support::copyText(container, entity->format(), false);
    });
    more->setMenu(menu);
    // The menu opens on the press itself, so the button needs no clicked handler.
    more->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(more);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's width; otherwise it would keep the size of its own hint.
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 16);
    list->setSpacing(0);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Header: logo, title and version, centred with 16 around.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(16);
    header->addStretch();
    auto* logo = new LogoView(body);
    logo->setFixedSize(64, 64);
    header->addWidget(logo);
    auto* identity = new QVBoxLayout;
    identity->setSpacing(4);
    auto* appTitle = new QLabel(texts->common().appTitle(), body);
    QFont large = appTitle->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    appTitle->setFont(large);
    identity->addWidget(appTitle);
    version_ = new QLabel(body);
    version_->setObjectName(u"version"_s);
    version_->setForegroundRole(QPalette::PlaceholderText);
    identity->addWidget(version_);
    header->addLayout(identity);
    header->addStretch();
    list->addLayout(header);
    // Must come before the subscription below, which fires at once and uses the updateRows_ made
    // in here.
    buildRows(list);
    list->addStretch();

    subscriptions_.push_back(container.listen(
        appInfoProvider,
        [this](const platform::AsyncValue<AppInfoEntity>& info) {
            // Without information the line shows the label alone and the update rows stay hidden,
            // so they do not appear before the release channel is known.
            const auto* entity = info.valueOrNull();
            const auto t = dialog_support::textsOf(container_);
            version_->setText(t->common().version() + u' ' + (entity ? entity->presentVersion() : QString()));
            updateRows_->setVisible(entity && entity->release == Release::general);
        },
        {.fireImmediately = true}));
}

bool AboutPage::showsUpdateRows() const {
    // Asks for the rows' own hidden flag. isVisible() would also be false while the page or its
    // window is not on screen, whatever the channel.
    return !updateRows_->isHidden();
}

// Adds the rows from top to bottom. The tiles are made without a parent and get one when they join
// a layout that is already set on a widget.
void AboutPage::buildRows(QVBoxLayout* list) {
    // A name for the member, so the handlers below can capture the container without capturing
    // this. The captured reference is bound to the container itself and stays good after this
    // function returns.
    auto& container = container_;
    const auto texts = dialog_support::textsOf(container);
    const auto& about = texts->pages().about();

    updateRows_ = new QWidget;
    updateRows_->setObjectName(u"updateRows"_s);
    auto* updates = new QVBoxLayout(updateRows_);
    updates->setContentsMargins(0, 0, 0, 0);
    updates->setSpacing(0);
    auto* check = new PrefTile(Glyph::update, about.checkForUpdate());
    check->setObjectName(u"checkForUpdate"_s);
    // The trailing part: a progress circle while a check runs, else an arrow.
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    auto* chevron = new GlyphLabel(Glyph::chevronRight, 20);
    auto* spinner = new ProgressRing(20, 2.5);
    spinner->setObjectName(u"checking"_s);
    trailingRow->addWidget(chevron);
    trailingRow->addWidget(spinner);
    check->setTrailing(trailing);
    // Starts the check without waiting; its progress and outcome come through the two
    // subscriptions that follow.
    connect(check, &QAbstractButton::clicked, this, [&container] {
        platform::startDetached(container.notifier(appUpdateNotifierProvider).check());
    });
    // The plain pointers stay valid for the listener: subscriptions_ is a member and is destroyed
    // before the QWidget base deletes the child widgets.
    subscriptions_.push_back(container.listen(
        appUpdateNotifierProvider,
        [chevron, spinner](const AppUpdateState& state) {
            const bool checking = std::holds_alternative<app_update_state::Checking>(state);
            chevron->setVisible(!checking);
            spinner->setVisible(checking);
        },
        {.fireImmediately = true}));
    // Every result while the page is shown, also of a check started elsewhere.
    subscriptions_.push_back(container.listen(appUpdateNotifierProvider, [this](const AppUpdateState& state) {
        // Posted to the event loop, so no toast or dialog opens inside the provider's
        // notification. With this as the context the call is dropped if the page is gone by then,
        // and the state is captured by value because the reference may not last that long. The
        // subscription does not ask to fire at once, so an outcome from before the page was built
        // is not announced again.
        QTimer::singleShot(0, this, [this, state] { react(state); });
    }));
    updates->addWidget(check);
    auto* beta = new PrefTile(Glyph::science, about.betaUpdates());
    beta->setObjectName(u"betaUpdates"_s);
    beta->setSubtitle(about.betaUpdatesMsg());
    auto* betaSwitch = material::switchToggle();
    // The switch is display only: mouse events pass through it to the tile and it takes no focus,
    // so the tile is the one control that changes the preference.
    betaSwitch->setAttribute(Qt::WA_TransparentForMouseEvents);
    betaSwitch->setFocusPolicy(Qt::NoFocus);
    beta->setTrailing(betaSwitch);
    // The switch moves when the preference changes and not on the click, so it shows the value
    // that is really held.
    subscriptions_.push_back(container.listen(
        Preferences::betaUpdates, [betaSwitch](bool on) { betaSwitch->setChecked(on); }, {.fireImmediately = true}));
    connect(beta, &QAbstractButton::clicked, this, [&container] {
        // The current value is read on the click and inverted, so a change made elsewhere in the
        // meantime is respected.
        platform::startDetached(container.notifier(Preferences::betaUpdates).update(!container.read(Preferences::betaUpdates)));
    });
    updates->addWidget(beta);
    // Both update rows share this parent, so showing or hiding it covers them together.
    list->addWidget(updateRows_);

    auto* workingDir = new PrefTile(Glyph::folderOpen, about.openWorkingDir());
    workingDir->setObjectName(u"openWorkingDir"_s);
    connect(workingDir, &QAbstractButton::clicked, this, [&container] {
        const auto dirs = container.read(appDirectoriesProvider);
        // Until the directories are known, a click does nothing.
        if (const auto* entity = dirs.valueOrNull())
            open(container, QUrl::fromLocalFile(entity->workingDir));
    });
    list->addWidget(workingDir);
    list->addWidget(divider());

    auto* report = new PrefTile(Glyph::bugReport, about.reportProblem());
    report->setObjectName(u"reportProblem"_s);
    report->setSubtitle(about.reportProblemMsg());
    connect(report, &QAbstractButton::clicked, this, [&container] {
        platform::startDetached(container.notifier(dialogNotifierProvider).showReportProblem());
    });
    list->addWidget(report);

    // One entry for each link row. The name becomes the row's object name and also picks out the
    // row that tries an app first.
    struct LinkRow {
        const char* name;
        Glyph glyph;
        QString title;
        QUrl target;
    };
    const LinkRow links[] = {
        {"sourceCode", Glyph::code, about.sourceCode(), project_links::repository()},
        {"telegramChannel", Glyph::send, about.telegramChannel(), project_links::botWeb()},
        {"termsAndConditions", Glyph::gavel, about.termsAndConditions(), project_links::terms()},
        {"privacyPolicy", Glyph::policy, about.privacyPolicy(), project_links::privacy()},
    };
    for (const auto& link : links) {
        auto* row = new PrefTile(link.glyph, link.title);
        row->setObjectName(QString::fromLatin1(link.name));
        auto* arrow = new GlyphLabel(Glyph::openInNew, 20);
        row->setTrailing(arrow);
        // Compared as a byte view, because == on two char pointers compares addresses and not
        // text.
        const bool telegram = QByteArrayView(link.name) == "telegramChannel";
        // The target is captured by value, since the array is local and gone by the time of a
        // click.
        connect(row, &QAbstractButton::clicked, this, [&container, target = link.target, telegram] {
            if (telegram)
                platform::startDetached(UriUtils::tryLaunchAppOrWeb(container.read(platform::urlLauncherProvider),
                                                                    project_links::botApp(), target));
            else
                open(container, target);
        });
        list->addWidget(row);
    }
}

// No update gives a success toast and an error gives an error toast. Available and ignored
// versions both lead to the new-version dialog, so a version the user ignored is still offered
// when a check finds it. Other states, such as Checking, leave release null and show nothing.
void AboutPage::react(const AppUpdateState& state) {
    using namespace app_update_state;
    const auto texts = dialog_support::textsOf(container_);
    const auto toasts = container_.read(inAppNotificationControllerProvider);
    if (std::holds_alternative<NotAvailable>(state)) {
        toasts->showSuccessToast(texts->pages().about().notAvailableMsg());
    } else if (const auto* error = std::get_if<Error>(&state)) {
        toasts->showErrorToast(ErrorPresenter(*texts).presentShortError(error->error));
    } else {
        const RemoteVersionEntity* release = nullptr;
        if (const auto* available = std::get_if<Available>(&state))
            release = &available->versionInfo;
        else if (const auto* ignored = std::get_if<Ignored>(&state))
            release = &ignored->versionInfo;
        if (!release)
            return;
        const auto info = container_.read(appInfoProvider);
        // Empty when the app information is not there; the dialog is shown all the same.
        const QString current = info.valueOrNull() ? info.valueOrNull()->presentVersion() : QString();
        platform::startDetached(container_.notifier(dialogNotifierProvider).showNewVersion(current, *release, false));
    }
}
