/*
 * Shows how many proxies of the active profile are running and lets the user change that, as a
 * footer card and as a tool button. ActiveProfileCount feeds both with the profile and its proxy
 * count. In the footer, new data, texts, groups and finished actions end in refresh(), which
 * derives state_ and redraws the card from it. Changes to the profile go through apply(), which
 * sets busy_ to hold back further ones until the running one ends. Region picks wait in
 * pendingRegions_ until the menu closes, and a retest is followed through retestMarks_.
 */
#include "features/proxy/widget/keep_top/keep_top_footer.h"

#include "async/detached.h"
#include "core/localization/translations_provider.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/theme/app_icons.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "core/utils/clock_provider.h"
#include "core/widget/reveal.h"
#include "core/widget/transition.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/keep_top/keep_top_proxies.h"
#include "features/proxy/model/regions.h"
#include "features/proxy/widget/keep_top/keep_top_controls.h"
#include "features/proxy/widget/keep_top/keep_top_run_bar.h"
#include "features/proxy/widget/keep_top/wrap_row_layout.h"
#include "gen/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

// How long the marks of a retest may stay before they are dropped, so the retest button cannot
// stay locked for good when some results never arrive.
constexpr auto retestMarksLife = 120s;
constexpr QRgb workingGreenLight = 0xFF2E7D32;
constexpr QRgb workingGreenDark = 0xFF81C784;
constexpr QRgb shortAmberLight = 0xFFB45309;
constexpr QRgb shortAmberDark = 0xFFFFB74D;

// Builds a card with an icon, a wrapping label that takes the spare width, and the given button at
// the bottom. The label comes back through the text parameter so that refresh() can fill it later.
QFrame* footerNote(Glyph glyph, QLabel*& text, QWidget*& action, QWidget* actionWidget) {
    auto* box = new QFrame;
    material::setKind(box, material::Kind::card);
    auto* row = new QHBoxLayout(box);
    auto* icon = new QLabel;
    icon->setPixmap(AppIcons::icon(glyph, IconRole::primary).pixmap(20, 20));
    row->addWidget(icon, 0, Qt::AlignTop);
    text = new QLabel;
    text->setWordWrap(true);
    row->addWidget(text, 1);
    action = actionWidget;
    row->addWidget(actionWidget, 0, Qt::AlignBottom);
    return box;
}

QString flagsJoined(const QStringList& codes) {
    QStringList flags;
    for (const auto& code : codes)
        flags.append(flagOf(code));
    return flags.join(u' ');
}

} // namespace

// Builds all widgets first and connects the data sources last, because refresh() touches nearly
// every widget as soon as a profile is present.
KeepTopFooter::KeepTopFooter(platform::ProviderContainer& container, QWidget* parent)
    : QFrame(parent)
    , AppLogger(QStringLiteral("KeepTopFooter"))
    , container_(container)
    , clock_(*container.read(clockProvider))
    , texts_(*container.read(translationsProvider).valueOrNull()) {
    setObjectName(QStringLiteral("keepTopFooter"));
    material::setKind(this, material::Kind::outlinedCard);
    setMaximumWidth(640);
    entrance_ = new FadeSlideIn(container, this, entranceTime, 12);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* headline = new QHBoxLayout;
    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(6);
    big_ = new QLabel;
    big_->setObjectName(QStringLiteral("bigNumber"));
    count_ = new Transition(container, std::chrono::milliseconds(500), 0, QEasingCurve::OutCubic, this);
    // The transition runs over fractional values, so each step is rounded to a whole number: 4.6
    // on the way from 3 to 5 shows as 5.
    connect(count_, &Transition::changed, big_, [this](double value) { big_->setText(QString::number(qRound(value))); });
    QFont display = big_->font();
    display.setPointSizeF(display.pointSizeF() * 2.4);
    display.setWeight(QFont::Black);
    big_->setFont(display);
    big_->setForegroundRole(QPalette::Highlight);
    numbers->addWidget(big_, 0, Qt::AlignBaseline);
    ofTotal_ = new QLabel;
    ofTotal_->setObjectName(QStringLiteral("ofTotal"));
    numbers->addWidget(ofTotal_, 0, Qt::AlignBaseline);
    word_ = new QLabel;
    word_->setObjectName(QStringLiteral("runningWord"));
    numbers->addWidget(word_, 0, Qt::AlignBaseline);
    tally_ = new QLabel;
    tally_->setObjectName(QStringLiteral("tally"));
    tally_->setTextFormat(Qt::RichText);
    numbers->addWidget(tally_, 0, Qt::AlignBaseline);
    numbers->addStretch(1);
    auto* numbersBox = new QWidget;
    // Keeps the number, the slash and the total in this order in right-to-left languages too,
    // where the row would otherwise be mirrored.
    numbersBox->setLayoutDirection(Qt::LeftToRight);
    numbersBox->setLayout(numbers);
    headline->addWidget(numbersBox, 1);
    change_ = material::button(QString(), material::Kind::tonal, Glyph::tune);
    change_->setObjectName(QStringLiteral("change"));
    connect(change_, &QPushButton::clicked, this, [this] {
        if (busy_ || !profile_)
            return;
        // The profile and total are copied because the action runs on as a coroutine, and profile_
        // may be replaced or emptied before it ends.
        const ProfileEntity profile = *profile_;
        const int total = total_;
        platform::startDetached(apply([profile, total](KeepTopNotifier& notifier) { return notifier.choose(profile, total); }));
    });
    headline->addWidget(change_);
    column->addLayout(headline);

    bar_ = new KeepTopRunBar(container);
    column->addWidget(bar_);

    auto* controls = new QWidget;
    auto* wrap = new WrapRowLayout(controls);
    mode_ = material::button(QString(), material::Kind::chip);
    mode_->setObjectName(QStringLiteral("modeFact"));
    connect(mode_, &QPushButton::clicked, this, [this] {
        if (busy_ || !profile_)
            return;
        // With a selection made by hand the button opens the picking again; in the other modes it
        // opens the count menu.
        if (state_.chosenMode) {
            const ProfileEntity profile = *profile_;
            // This lambda is itself a coroutine, so its captured profile lives in the closure and
            // not in the coroutine's frame. apply() holds the closure as its own parameter until
            // the await is over, which keeps the capture valid.
            platform::startDetached(apply([profile](KeepTopNotifier& notifier) -> QCoro::Task<void> {
                auto picking = notifier.pick(profile);
                co_await picking;
            }));
        } else {
            toggleCountMenu();
        }
    });
    wrap->addWidget(mode_);
    region_ = new CountryPill(*texts_, [this](QStringList next) {
        // While the menu is open a pick is only remembered, so ticking three regions leads to one
        // save on closing and not to three. A change that comes with the menu closed is saved at
        // once.
        pendingRegions_ = next;
        if (!region_->menuOpen())
            setRegions(next);
    });
    // refresh() writes this chip's text and icon itself, so the pill must not put its own over
    // them.
    region_->setPlainChip(false);
    // The tap does not open the menu directly: openRegions() first loads the region list and then
    // calls open.
    region_->setBeforeOpen([this](std::function<void()> open) {
        if (busy_ || !profile_)
            return;
        platform::startDetached(openRegions(std::move(open)));
    });
    region_->setOnClose([this] {
        // Nothing is pending when the menu closes without a pick, and then nothing is saved.
        if (pendingRegions_)
            setRegions(*pendingRegions_);
    });
    wrap->addWidget(region_);
    column->addWidget(controls);

    QWidget* action = nullptr;
    showAll_ = material::button(QString(), material::Kind::text);
    showAll_->setObjectName(QStringLiteral("showAllRegions"));
    connect(showAll_, &QPushButton::clicked, this, [this] {
        if (!busy_)
            setRegions({});
    });
    faster_ = footerNote(Glyph::bolt, fasterText_, action, showAll_);
    faster_->setObjectName(QStringLiteral("fasterElsewhere"));
    column->addWidget(faster_);

    retest_ = material::button(QString(), material::Kind::text, Glyph::refresh);
    retest_->setObjectName(QStringLiteral("retest"));
    connect(retest_, &QPushButton::clicked, this, [this] {
        if (!busy_)
            testAgain();
    });
    resting_ = footerNote(Glyph::darkMode, restingTitle_, action, retest_);
    resting_->setObjectName(QStringLiteral("restingNote"));
    restingTitle_->setTextFormat(Qt::RichText);
    column->addWidget(resting_);

    bigNote_ = new QLabel;
    bigNote_->setObjectName(QStringLiteral("bigNote"));
    bigNote_->setWordWrap(true);
    column->addWidget(bigNote_);

    // ActiveProfileCount calls back from inside its own constructor, when active_ is still null.
    // The callback then works with no profile and just hides the card; the real values are read
    // right after the assignment.
    active_ = std::make_unique<ActiveProfileCount>(container_, [this] {
        profile_ = active_ ? active_->profile() : std::nullopt;
        total_ = active_ ? active_->total() : 0;
        refresh();
    });
    profile_ = active_->profile();
    total_ = active_->total();
    language_ = listenForNewTexts(
        container_, [this] { return texts_; },
        [this](std::shared_ptr<const Translations> texts) {
            texts_ = std::move(texts);
            applyTexts();
        });
    // Fills in the fixed texts and makes the first refresh() with the profile and total read
    // above.
    applyTexts();
}

// The entrance plays on the first showing only. refresh() hides and shows the card as the profile
// changes, and without entered_ the animation would run again each time.
void KeepTopFooter::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (entered_)
        return;
    entered_ = true;
    entrance_->play();
}

// Sets the texts that depend on the language alone; those that also depend on the state are
// written by refresh(), called at the end.
void KeepTopFooter::applyTexts() {
    const auto& t = texts_->pages().proxies().keepTop();
    showAll_->setText(t.anyRegion());
    bigNote_->setText(t.bigBody(5));
    region_->setTexts(*texts_);
    refresh();
}

// Follows the active profile and, inside that, the proxy count of that profile. Both listeners
// fire immediately, so changed can run before the constructor returns, and the owner must be ready
// for that.
ActiveProfileCount::ActiveProfileCount(platform::ProviderContainer& container, std::function<void()> changed)
    : container_(container), changed_(std::move(changed)) {
    profileSubscription_ = container_.listen(
        activeProfileProvider,
        [this](const platform::AsyncValue<std::optional<ProfileEntity>>& next) {
            const auto* value = next.valueOrNull();
            profile_ = value ? *value : std::nullopt;
            const QString id = profile_ ? profile_->id() : QString();
            // The count is subscribed again only when the id changes, so an edit to the same
            // profile keeps the known total.
            if (id != countFor_) {
                countFor_ = id;
                // The total goes back to 0 and the old subscription is dropped before the new one
                // starts, so the count of the previous profile is not shown for the next one.
                total_ = 0;
                countSubscription_ = {};
                if (!id.isEmpty()) {
                    countSubscription_ = container_.listen(
                        profileProxyCountProvider(id),
                        [this](const platform::AsyncValue<int>& count) {
                            // A count that has no value, for example while it loads or after an
                            // error, is taken as 0.
                            total_ = count.valueOrNull() ? *count.valueOrNull() : 0;
                            changed_();
                        },
                        {.fireImmediately = true});
                }
            }
            changed_();
        },
        {.fireImmediately = true});
}

// Takes the new group, or null for none. The cached running count belongs to the old group, so it
// is cleared here and counted again by the next refresh() that has a profile.
void KeepTopFooter::setGroup(std::shared_ptr<const kcore::OutboundGroup> group) {
    group_ = std::move(group);
    runningCount_.reset();
    picking_ = group_ && group_->keep_top_picking();
    refresh();
}

// Without a group it returns a shared empty list, so callers can loop without a null check. The
// reference otherwise points into group_ and must not be kept past the next setGroup().
const OutboundItems& KeepTopFooter::items() const {
    static const OutboundItems none;
    return group_ ? group_->items() : none;
}

// Redraws the whole card from the profile, the group and the flags of this class. It changes no
// saved data, so it can be called after any change and as often as needed. It stops early when
// there is no profile or the state says the card is hidden.
void KeepTopFooter::refresh() {
    if (!profile_) {
        hide();
        return;
    }
    // Counted only while a profile is active: a walk over every outbound of the group.
    if (!runningCount_)
        runningCount_ = keepTopRunningCount(items());
    const auto& t = texts_->pages().proxies().keepTop();
    const auto& dialogTexts = texts_->dialogs().keepTop();
    const ProfileEntity& profile = *profile_;
    const std::int64_t keep = KeepTopProfile::keepTop(profile);
    const QStringList regions = KeepTopProfile::keepTopCountries(profile);
    state_ = keepTopFooterState({keep, regions, KeepTopProfile::keepTags(profile), total_, *runningCount_, picking_,
                                 KeepTopProfile::offersKeepTop(profile, total_)},
                                items());
    setVisible(state_.visible);
    if (!state_.visible)
        return;
    const bool dark = currentScheme(palette()).brightness == Brightness::dark;
    const QColor green(dark ? workingGreenDark : workingGreenLight);
    const QColor amber(dark ? shortAmberDark : shortAmberLight);
    const QColor error = currentScheme(palette()).error;

    // The first number, and those shown while picking, appear at once; later changes count up or
    // down. The label is also set directly, so it does not depend on the transition reporting a
    // change, as with a jump from 0 to 0.
    if (!countShown_ || state_.pickingNow) {
        count_->jumpTo(state_.bigNumber);
        big_->setText(QString::number(state_.bigNumber));
        countShown_ = true;
    } else {
        count_->moveTo(state_.bigNumber);
    }
    // The total is left out when it would only repeat the big number: 5 running of 120 shows "/
    // 120", while 120 of 120 shows just the one number.
    ofTotal_->setVisible(state_.bigNumber < total_);
    ofTotal_->setText(QStringLiteral("/ ") + QString::number(total_));
    word_->setText(state_.pickingNow ? t.untested() : t.running());
    // Outside picking the tally needs at least one tested proxy. Once it shows, the working part
    // is there even at 0, but the failing part only above 0.
    const bool showTally = state_.pickingNow || state_.tested.working + state_.tested.failed > 0;
    tally_->setVisible(showTally);
    QString tally = QStringLiteral("<span style='color:%1'>● <b>%2</b></span> %3")
                        .arg(green.name())
                        .arg(state_.tested.working)
                        .arg(t.working());
    if (state_.tested.failed > 0)
        tally += QStringLiteral("  <span style='color:%1'>● <b>%2</b></span> %3")
                     .arg(error.name())
                     .arg(state_.tested.failed)
                     .arg(t.failing());
    tally_->setText(tally);
    change_->setText(state_.limited ? t.change() : dialogTexts.howMany());
    change_->setEnabled(!busy_);
    // While picking there is no target yet, so the bar gets 0 and the test tally in its place; at
    // other times it gets the target and no tally.
    bar_->show(state_.shownRunning, state_.pickingNow ? 0 : state_.target, total_, busy_,
               state_.pickingNow ? std::optional(KeepTopRunBar::Tally{state_.tested, green}) : std::nullopt);

    using Mode = KeepTopFooterState::Mode;
    QString modeText;
    Glyph modeGlyph = Glyph::bolt;
    QPalette modePalette = palette();
    switch (state_.mode) {
    case Mode::chosen:
        modeText = t.modeChosen();
        modeGlyph = Glyph::checkCircle;
        break;
    // The only amber mode. Its text gets both the target and the running count, for example 5 and
    // 3.
    case Mode::shortOf:
        modeText = t.onlyAnswer(state_.target, *runningCount_);
        modeGlyph = Glyph::errorOutline;
        modePalette.setColor(QPalette::ButtonText, amber);
        break;
    case Mode::top:
        modeText = t.modeTop(state_.target);
        break;
    case Mode::working:
        modeText = t.modeWorking();
        modeGlyph = Glyph::check;
        break;
    case Mode::all:
        modeText = dialogTexts.everyOne();
        modeGlyph = Glyph::apps;
        break;
    }
    // The arrow marks a button that opens a menu. It is missing for a selection made by hand,
    // where a press starts the picking again.
    mode_->setText(modeText + (state_.chosenMode ? QString() : QStringLiteral("  ▾")));
    mode_->setIcon(state_.mode == Mode::shortOf ? AppIcons::icon(modeGlyph, amber) : AppIcons::icon(modeGlyph));
    mode_->setPalette(modePalette);
    mode_->setEnabled(!busy_);

    region_->setVisible(!state_.chosenMode);
    // Regions that were picked but not yet saved win over the saved ones, so the chip does not
    // jump back to the old flags while the save is running.
    const QStringList shownRegions = pendingRegions_ ? *pendingRegions_ : regions;
    // An open menu holds the user's unfinished choice, and a refresh in the meantime must not
    // overwrite it.
    if (!region_->menuOpen())
        region_->setSelected(shownRegions);
    region_->setIcon(AppIcons::icon(Glyph::publicGlobe));
    QString regionText = dialogTexts.region();
    if (!shownRegions.isEmpty())
        regionText += u' ' + flagsJoined(shownRegions);
    region_->setText(regionText + QStringLiteral("  ▾"));
    region_->setEnabled(!busy_);

    faster_->setVisible(state_.faster > 0);
    fasterText_->setText(t.fasterElsewhere(state_.faster));
    showAll_->setEnabled(!busy_);

    // The proxies that are not running: 120 in total with 5 shown as running leaves 115. At 0 or
    // below the note is hidden, and also while picking.
    const int sleeping = total_ - state_.shownRunning;
    resting_->setVisible(sleeping > 0 && !state_.pickingNow);
    // The label is rich text, so the translated strings are escaped and only the tags written here
    // act as markup.
    restingTitle_->setText(QStringLiteral("<b>%1</b><br>%2").arg(t.restingTitle(sleeping).toHtmlEscaped(),
                                                                  t.restingWhy().toHtmlEscaped()));
    // Above 0 a retest is still waiting for results: the button shows the number left with an
    // hourglass and stays disabled. Below 1 it offers a new test.
    const int left = retestLeft(retestMarks_, items());
    retest_->setText(left < 1 ? t.retest() : t.retesting(left));
    retest_->setIcon(AppIcons::icon(left < 1 ? Glyph::refresh : Glyph::hourglassEmpty));
    retest_->setEnabled(left < 1 && !busy_);
    bigNote_->setVisible(!state_.limited);
}

// Runs one change through the notifier. busy_ is set before and cleared after it, and refresh()
// turns that into disabled or enabled controls. Errors are caught here, so callers can await it or
// start it detached without handling them.
QCoro::Task<void> KeepTopFooter::apply(std::function<QCoro::Task<void>(KeepTopNotifier&)> action) {
    QPointer self(this);
    busy_ = true;
    refresh();
    std::optional<platform::Error> failure;
    try {
        auto acting = action(container_.notifier(keepTopNotifierProvider));
        co_await acting;
    } catch (...) {
        // The error is only stored here and handled further down, so that busy_ is cleared on
        // failure as well as on success.
        failure = platform::Error::current();
    }
    // The card may have been destroyed during the await, so no member may be touched before this
    // check. The other coroutines here follow the same rule.
    if (!self)
        co_return;
    busy_ = false;
    refresh();
    if (!failure)
        co_return;
    // A failed keep-top action is an ordinary failure of this card: logged and shown, not a crash.
    loggy().warning(QStringLiteral("keep-top action failed"), *failure);
    if (texts_)
        container_.read(inAppNotificationControllerProvider)->showErrorToast(texts_->errors().unexpected());
}

// Saves a new region choice if it differs from the saved one. An empty list means no limit by
// region.
void KeepTopFooter::setRegions(QStringList regions) {
    if (!profile_)
        return;
    const QStringList saved = KeepTopProfile::keepTopCountries(*profile_);
    // Compared as sets, so order and repeats do not count: DE, FR against a saved FR, DE is no
    // change, and only the pending choice is dropped.
    const QSet<QString> next(regions.cbegin(), regions.cend());
    if (next == QSet<QString>(saved.cbegin(), saved.cend())) {
        pendingRegions_.reset();
        refresh();
        return;
    }
    platform::startDetached(applyRegions(std::move(regions)));
}

// Needs profile_ to be set, which setRegions() checks. The number to keep is read from the profile
// and passed on unchanged, so only the regions differ.
QCoro::Task<void> KeepTopFooter::applyRegions(QStringList regions) {
    QPointer self(this);
    const ProfileEntity profile = *profile_;
    const std::int64_t keep = KeepTopProfile::keepTop(profile);
    auto setting = apply([profile, keep, regions](KeepTopNotifier& notifier) { return notifier.set(profile, keep, regions); });
    co_await setting;
    if (!self)
        co_return;
    // The pending choice is held until apply() is done, then dropped so the chip shows what the
    // profile holds. After a failed save that brings the old regions back.
    pendingRegions_.reset();
    refresh();
}

// Needs profile_ to be set, which the chip's callback checks. The menu opens only once the regions
// are in the pill, and not at all if the card is gone by then.
QCoro::Task<void> KeepTopFooter::openRegions(std::function<void()> open) {
    QPointer self(this);
    auto loading = container_.notifier(keepTopNotifierProvider).countries(*profile_);
    auto regions = co_await loading;
    if (!self)
        co_return;
    region_->setCountries(std::move(regions));
    open();
}

// Opens the count menu under the mode button, or closes it if it is already there. Needs profile_
// to be set. No region pill is passed to the picker, since the card has its own region chip.
void KeepTopFooter::toggleCountMenu() {
    if (countMenu_) {
        countMenu_->close();
        return;
    }
    const auto& dialogTexts = texts_->dialogs().keepTop();
    const std::int64_t keep = KeepTopProfile::keepTop(*profile_);
    auto* picker = new CountPicker(container_, dialogTexts.howMany(), keepCountChoices(total_, keep),
                                   {{dialogTexts.answering(), -2}, {dialogTexts.everyOne(), -1}}, nullptr, keep,
                                   [this, keep](std::int64_t value) {
                                       if (countMenu_)
                                           countMenu_->close();
                                       // The menu closes on every pick, but a save starts only
                                       // when the value differs from the one at opening and there
                                       // is still a profile.
                                       if (value == keep || !profile_)
                                           return;
                                       const ProfileEntity profile = *profile_;
                                       platform::startDetached(apply([profile, value](KeepTopNotifier& notifier) {
                                           return notifier.set(profile, value);
                                       }));
                                   });
    countMenu_ = popupUnder(mode_, picker);
}

// Collects the single proxies, leaving out groups, with the time of their last test in seconds.
// With none to test it does nothing.
void KeepTopFooter::testAgain() {
    QStringList tags;
    QHash<QString, qint64> marks;
    for (const auto& item : items()) {
        if (item.is_group())
            continue;
        const QString tag = QString::fromStdString(item.tag());
        tags.append(tag);
        marks.insert(tag, item.url_test_time().seconds());
    }
    if (tags.isEmpty())
        return;
    // The marks are set before the test starts, so they hold the old test times and the later
    // results can be told from them.
    setRetestMarks(std::move(marks));
    platform::startDetached(runRetest(std::move(tags)));
}

// Does not use busy_, so the other controls stay usable during a test. After a successful call the
// marks stay, as they are needed to follow the results that come in.
QCoro::Task<void> KeepTopFooter::runRetest(QStringList tags) {
    QPointer self(this);
    auto testing = container_.notifier(keepTopProxyActionsProvider).urlTestProxies(std::move(tags));
    const bool ok = co_await testing;
    // A failed test only drops the marks; the failure itself is logged where the test was asked.
    if (!ok && self)
        setRetestMarks({});
}

// Replaces the marks and starts their lifetime anew. An empty map starts no timer, so the call
// made on expiry ends there and does not schedule itself again.
void KeepTopFooter::setRetestMarks(QHash<QString, qint64> marks) {
    retestMarks_ = std::move(marks);
    retestExpiry_.reset();
    if (!retestMarks_.isEmpty()) {
        QPointer self(this);
        retestExpiry_ = clock_.schedule(retestMarksLife, [self] {
            if (self)
                self->setRetestMarks({});
        });
    }
    refresh();
}

// The tool button with the same entry into the choice as the card. Its callback ignores the calls
// that come while active_ is still being built, and the refresh() at the end makes up for them.
KeepTopAction::KeepTopAction(platform::ProviderContainer& container, QWidget* parent)
    : QToolButton(parent), container_(container) {
    setObjectName(QStringLiteral("keepTopAction"));
    language_ = container.listen(
        translationsProvider,
        [this](const platform::AsyncValue<std::shared_ptr<const Translations>>& state) {
            // While new texts are loading the tooltip keeps its old wording.
            const auto* loaded = state.isLoading() ? nullptr : state.valueOrNull();
            if (loaded && *loaded)
                setToolTip((*loaded)->dialogs().keepTop().howMany());
        },
        {.fireImmediately = true});
    setAutoRaise(true);
    setIconSize(QSize(24, 24));
    connect(this, &QToolButton::clicked, this, [this] {
        if (const auto& profile = active_->profile())
            platform::startDetached(container_.notifier(keepTopNotifierProvider).choose(*profile, active_->total()));
    });
    active_ = std::make_unique<ActiveProfileCount>(container_, [this] {
        if (active_)
            refresh();
    });
    refresh();
}

// Shows the button when keep top is on or is offered for this profile, so a limit already set
// stays reachable even if it would no longer be offered. The primary colour marks it as on.
void KeepTopAction::refresh() {
    const auto& profile = active_->profile();
    if (!profile) {
        hide();
        return;
    }
    const int total = active_->total();
    const bool on = keepTopActionOn(KeepTopProfile::keepTop(*profile), KeepTopProfile::keepTags(*profile), total);
    setVisible(on || KeepTopProfile::offersKeepTop(*profile, total));
    setIcon(AppIcons::icon(Glyph::filterList, on ? IconRole::primary : IconRole::onSurfaceVariant));
}
