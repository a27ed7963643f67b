/*
 * Turns a request for a modal dialog into an awaitable answer. An operation packs its arguments
 * into a DialogView, showAny pushes that onto the navigator found through the root key, and the
 * coroutine sleeps until the returned route closes; show<T> then casts the closing value to the
 * expected type. The key is the state the operations share, and build has to fill it first:
 * without a key or a navigator, showAny completes at once with none. runWhileVpnAdminWaiting
 * leaves this path, because it races a caller's job against the closing of its dialog and has to
 * take the dialog down itself.
 */
#include "core/router/dialog/dialog_notifier.h"

#include "async/race.h"
#include "core/preferences/preferences.h"
#include "features/settings/data/config_options.h"

#include <exception>

namespace {

// Which contender of the waiting race ended first, with op's answer.
struct WaitOutcome {
    // False means the dialog closed first; answer then says nothing about op.
    bool opFinished = false;
    bool answer = false;
};

// Gives op the same result type as closingThenBack, so that the two can race. op is taken by value
// and lives in this frame until its task ends: a coroutine made from a lambda reads its captures
// from the lambda object, which therefore has to outlast it.
QCoro::Task<WaitOutcome> opThenAnswer(std::function<QCoro::Task<bool>()> op) {
    // Awaited tasks are named first: g++ 12 may destroy temporaries of a co_await expression twice.
    auto running = op();
    const bool answer = co_await running;
    co_return WaitOutcome{true, answer};
}

// The route is held by value because the awaiter from closed() keeps only a reference to it. The
// value it closed with is dropped: any closing counts as Back.
QCoro::Task<WaitOutcome> closingThenBack(std::shared_ptr<DialogRoute> route) {
    auto closing = route->closed();
    co_await closing;
    co_return WaitOutcome{false, false};
}

} // namespace

QString toString(VpnAdminBgDialogResult result) {
    switch (result) {
    case VpnAdminBgDialogResult::connectWithAdmin:
        return QStringLiteral("VpnAdminBgDialogResult.connectWithAdmin");
    case VpnAdminBgDialogResult::switchToSystemProxy:
        return QStringLiteral("VpnAdminBgDialogResult.switchToSystemProxy");
    case VpnAdminBgDialogResult::cancel:
        return QStringLiteral("VpnAdminBgDialogResult.cancel");
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer;
    // the result is then a null string.
    return {};
}

platform::Unit DialogNotifier::build(platform::Ref& ref) {
    // Only the key is kept, not the navigator: currentState() is asked again on each call, so a
    // root that appears or goes away after build is noticed by the next dialog.
    key_ = ref.read(rootNavKeyProvider);
    return {};
}

QCoro::Task<std::optional<std::any>> DialogNotifier::showAny(DialogView view) {
    // Everything after the await lives in this frame: the notifier may be gone by then.
    DialogNavigator* navigator = key_ ? key_->currentState() : nullptr;
    if (!navigator)
        co_return std::nullopt;
    // This local pointer keeps the route alive during the wait, since the awaiter below refers to
    // it without owning it.
    const std::shared_ptr<DialogRoute> route = navigator->pushDialog(std::move(view));
    if (!route)
        co_return std::nullopt;
    auto closing = route->closed();
    co_return co_await closing;
}

QCoro::Task<bool> DialogNotifier::showConfirmation(QString title, QString message, std::optional<Glyph> icon,
                                                   std::optional<QString> positiveBtnTxt) {
    auto shown = show<bool>(DialogView::of(
        ConfirmationDialogArgs{std::move(title), std::move(message), std::move(icon), std::move(positiveBtnTxt)}));
    const auto answer = co_await shown;
    // True stays true, while false and none both become false, so a dismissed dialog is never
    // taken for a confirmation.
    co_return answer.value_or(false);
}

QCoro::Task<void> DialogNotifier::showCustomAlertFromErr(Presentation error) {
    auto shown = showAny(DialogView::of(CustomAlertDialogArgs::fromErr(error)));
    co_await shown;
}

QCoro::Task<bool> DialogNotifier::showAlertWithAction(Presentation error, QString action) {
    auto args = CustomAlertDialogArgs::fromErr(error);
    // Set afterwards because fromErr fills only title and message; the alert thus reads the same
    // as the one without a button.
    args.action = std::move(action);
    auto shown = show<bool>(DialogView::of(std::move(args)));
    const auto answer = co_await shown;
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<QStringList>>
DialogNotifier::showRemoveInactiveProfiles(std::vector<InactiveProfile> entries) {
    auto shown = show<QStringList>(DialogView::of(RemoveInactiveProfilesDialogArgs{std::move(entries)}));
    // None and an empty list stay different answers here: a dismissal is not reported as a list
    // with nothing in it.
    co_return co_await shown;
}

QCoro::Task<void> DialogNotifier::showShareProfile(std::optional<QString> link,
                                                   std::function<QCoro::Task<QString>()> loadConfig, QString name) {
    // An empty link becomes none, so the dialog sees a single form of "no link".
    if (link && link->isEmpty())
        link.reset();
    ShareProfileDialogArgs args;
    args.name = std::move(name);
    args.link = std::move(link);
    args.loadConfig = std::move(loadConfig);
    auto shown = showAny(DialogView::of(std::move(args)));
    co_await shown;
}

QCoro::Task<void> DialogNotifier::showDownloadFailure(ProfileDownloadFailure failure, QString title) {
    auto shown = showAny(DialogView::of(DownloadFailureDialogArgs{std::move(failure), std::move(title)}));
    co_await shown;
}

QCoro::Task<bool> DialogNotifier::showSpeedTest(int shownCount) {
    auto shown = show<SpeedTestTarget>(DialogView::of(SpeedTestDialogArgs{shownCount, std::nullopt, true}));
    const auto target = co_await shown;
    // Only the presence of a target counts; its content is not passed on, unlike in
    // showPickerSpeedTest.
    co_return target.has_value();
}

QCoro::Task<std::optional<SpeedTestTarget>> DialogNotifier::showPickerSpeedTest(int shownCount, int chosenCount) {
    auto shown = show<SpeedTestTarget>(DialogView::of(SpeedTestDialogArgs{shownCount, chosenCount, false}));
    co_return co_await shown;
}

QCoro::Task<void> DialogNotifier::showProxyInfo(kcore::OutboundInfo outbound) {
    auto shown = showAny(DialogView::of(ProxyInfoDialogArgs{std::move(outbound)}));
    co_await shown;
}

QCoro::Task<void> DialogNotifier::showInsecureProxyNote(kcore::OutboundInfo outbound) {
    auto shown = showAny(DialogView::of(InsecureProxyNoteArgs{std::move(outbound)}));
    co_await shown;
}

QCoro::Task<void> DialogNotifier::showShareProxy(QString title, QString name, QString hint,
                                                 std::function<QCoro::Task<QString>()> loadConfig) {
    // The same arguments struct as in showShareProfile, but link stays unset, while title, hint
    // and the QR code of the configuration are filled in.
    ShareProfileDialogArgs args;
    args.name = std::move(name);
    args.title = std::move(title);
    args.configHint = std::move(hint);
    args.showConfigQr = true;
    args.loadConfig = std::move(loadConfig);
    auto shown = showAny(DialogView::of(std::move(args)));
    co_await shown;
}

QCoro::Task<void> DialogNotifier::showSortProfiles() {
    auto shown = showAny(DialogView::of(SortProfilesDialogArgs{}));
    co_await shown;
}

QCoro::Task<void> DialogNotifier::showCrashReport() {
    auto shown = showAny(DialogView::of(CrashReportDialogArgs{}));
    co_await shown;
}

QCoro::Task<void> DialogNotifier::showReportProblem() {
    auto shown = showAny(DialogView::of(ReportProblemDialogArgs{}));
    co_await shown;
}

// The answer is not stored here, so a second call asks again.
QCoro::Task<bool> DialogNotifier::showWarpLicense() {
    auto shown = show<bool>(DialogView::of(ChainLicenseDialogArgs{ChainMode::warp}));
    const auto answer = co_await shown;
    co_return answer.value_or(false);
}

QCoro::Task<bool> DialogNotifier::showPsiphonLicense() {
    auto shown = show<bool>(DialogView::of(ChainLicenseDialogArgs{ChainMode::psiphon}));
    const auto answer = co_await shown;
    co_return answer.value_or(false);
}

QCoro::Task<void> DialogNotifier::showLocalProxy() {
    auto shown = showAny(DialogView::of(ProxyDialogArgs{.showDontShowAgain = true, .startWithOtherDevices = false}));
    co_await shown;
}

QCoro::Task<std::optional<bool>> DialogNotifier::showPhoneEntry(QString text, QString address) {
    auto shown = show<bool>(DialogView::of(PhoneEntryDialogArgs{std::move(text), std::move(address)}));
    // Passed on as an optional instead of being folded to false, because discarding the text and
    // leaving it undecided are different answers.
    co_return co_await shown;
}

QCoro::Task<bool> DialogNotifier::showDownloadToPhone(QString filePath) {
    auto shown = show<bool>(DialogView::of(DownloadToPhoneDialogArgs{std::move(filePath)}));
    const auto answer = co_await shown;
    co_return answer.value_or(false);
}

QCoro::Task<void> DialogNotifier::showLanSharingQr() {
    auto shown = showAny(DialogView::of(ProxyDialogArgs{.showDontShowAgain = false, .startWithOtherDevices = true}));
    co_await shown;
}

QCoro::Task<void> DialogNotifier::showWindowClosing() {
    auto shown = showAny(DialogView::of(WindowClosingDialogArgs{}));
    co_await shown;
}

QCoro::Task<void> DialogNotifier::showNoActiveProfile() {
    auto shown = showAny(DialogView::of(NoActiveProfileDialogArgs{}));
    co_await shown;
}

QCoro::Task<bool> DialogNotifier::showExperimentalFeatureNotice() {
    const bool experimental = ref().read(ConfigOptions::hasExperimentalFeatures);
    const bool optedOut = ref().read(disableExperimentalFeatureNoticeProvider);
    // With no experimental option on, or with the notice turned off, the answer is true without a
    // dialog. In the remaining case a missing root gives false, so the caller is not told to go on
    // when the notice could not be shown.
    if (!experimental || optedOut)
        co_return true;
    auto shown = show<bool>(DialogView::of(ExperimentalFeatureNoticeDialogArgs{}));
    const auto answer = co_await shown;
    co_return answer.value_or(false);
}

QCoro::Task<bool> DialogNotifier::showDeepSearch(QString name) {
    auto shown = show<bool>(DialogView::of(DeepSearchDialogArgs{std::move(name)}));
    const auto answer = co_await shown;
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<KeepTopAnswer>> DialogNotifier::showKeepTop(std::vector<RegionCount> countries, int count,
                                                                      QStringList selected, std::int64_t keep,
                                                                      bool quick) {
    auto shown = show<KeepTopAnswer>(
        DialogView::of(KeepTopDialogArgs{std::move(countries), count, std::move(selected), keep, quick}));
    co_return co_await shown;
}

QCoro::Task<std::optional<QStringList>> DialogNotifier::showKeepTags(ProfileEntity profile,
                                                                    std::vector<ProxyEntry> entries) {
    auto shown = show<QStringList>(DialogView::of(KeepTagsDialogArgs{std::move(profile), std::move(entries)}));
    co_return co_await shown;
}

QCoro::Task<bool> DialogNotifier::showFreeProfileConsent(QString title, QString consent) {
    auto shown = show<bool>(DialogView::of(FreeProfileConsentDialogArgs{std::move(title), std::move(consent)}));
    const auto answer = co_await shown;
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<ActionsAtClosing>> DialogNotifier::showActionAtClosing(ActionsAtClosing current) {
    auto shown = show<ActionsAtClosing>(DialogView::of(ActionsAtClosingDialogArgs{current}));
    // A dismissal gives none, not current, so the caller can tell it from choosing the present
    // action again.
    co_return co_await shown;
}

QCoro::Task<std::optional<QStringList>> DialogNotifier::showSettingCheckbox(QString title, QStringList selected,
                                                                            QHash<QString, QString> texts) {
    auto shown = show<QStringList>(
        DialogView::of(SettingCheckboxDialogArgs{std::move(title), std::move(selected), std::move(texts)}));
    co_return co_await shown;
}

QCoro::Task<std::optional<QString>> DialogNotifier::showSettingText(
    QString title, std::function<std::optional<QString>(const QString&)> validator, QString value) {
    // The struct takes the value before the validator, the reverse of this method's parameters.
    auto shown = show<QString>(DialogView::of(SettingTextDialogArgs{std::move(title), std::move(value), std::move(validator)}));
    co_return co_await shown;
}

QCoro::Task<VpnAdminBgDialogResult> DialogNotifier::showVpnAdminBgService() {
    co_return VpnAdminBgDialogResult::connectWithAdmin;
}

QCoro::Task<bool> DialogNotifier::runWhileVpnAdminWaiting(std::function<QCoro::Task<bool>()> op) {
    // Pushes the dialog directly instead of through showAny, because the route is needed later to
    // remove it.
    DialogNavigator* navigator = key_ ? key_->currentState() : nullptr;
    std::shared_ptr<DialogRoute> route;
    // The second argument, false, turns off dismissal by Escape or the window's close button, so
    // that neither is mistaken for Back.
    if (navigator)
        route = navigator->pushDialog(DialogView::of(VpnAdminBgServiceDialogArgs{.waiting = true}, false));
    // Covers both a missing navigator and a view that is not known. The dialog only accompanies
    // the work, so op still runs, and its answer or exception reaches the caller directly.
    if (!route) {
        auto alone = op();
        co_return co_await alone;
    }

    // Carries the exception out of the catch block, so that the dialog is taken down outside the
    // handler before the error goes on.
    std::exception_ptr failure;
    WaitOutcome first;
    try {
        // op is moved away here and must not be used below. The route is copied, which leaves this
        // frame its own reference for remove().
        auto racing = platform::race(opThenAnswer(std::move(op)), closingThenBack(route));
        first = co_await racing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Must come before the rethrow: nothing after it runs, and the dialog would stay open over
        // the window with dismissal turned off.
        route->remove();
        std::rethrow_exception(failure);
    }
    // The route has already closed in this case, so there is nothing to remove. If Back is pressed
    // and op later ends with true, the caller has still received false.
    if (!first.opFinished)
        co_return false;
    // Closing the route also resumes whoever still waits on it, but first is already set, so this
    // closing cannot be read as Back.
    route->remove();
    // op's own answer: a failed installation is not reported as a success.
    co_return first.answer;
}

QCoro::Task<void> DialogNotifier::showNewVersion(QString currentVersion, RemoteVersionEntity newVersion, bool canIgnore) {
    auto shown = showAny(DialogView::of(NewVersionDialogArgs{std::move(currentVersion), std::move(newVersion), canIgnore}));
    co_await shown;
}

const platform::NotifierProvider<DialogNotifier> dialogNotifierProvider{"dialogNotifierProvider",
                                                                        platform::Lifetime::keepAlive()};
