/*
 * Opens modal sheets on the root navigator and completes when they close. The operations funnel
 * into showOn, using the navigator key that build stored. A profile link from outside first passes
 * a confirmation dialog that names its host. The provider disposes itself when unused, so the
 * coroutines take what they need from the notifier before they first suspend.
 */
#include "core/router/bottom_sheets/bottom_sheets_notifier.h"

#include "core/localization/translations_provider.h"
#include "core/router/dialog/dialog_notifier.h"
#include "gen/translations.h"

#include <QPointer>
#include <QUrl>

namespace {

// A free function that owns its key and view, so waiting for the sheet does not touch the
// notifier. None can mean that no navigator or route was available as well as a sheet closed
// without a value; callers cannot tell these apart.
QCoro::Task<std::optional<std::any>> showOn(std::shared_ptr<RootNavKey> key, DialogView view, bool scrollControlled) {
    DialogNavigator* navigator = key ? key->currentState() : nullptr;
    if (!navigator)
        co_return std::nullopt;
    const std::shared_ptr<DialogRoute> route = navigator->pushSheet(std::move(view), scrollControlled);
    if (!route)
        co_return std::nullopt;
    auto closing = route->closed();
    co_return co_await closing;
}

} // namespace

platform::Unit BottomSheetsNotifier::build(platform::Ref& ref) {
    key_ = ref.read(rootNavKeyProvider);
    return {};
}

QCoro::Task<void> BottomSheetsNotifier::showAddProfile(std::optional<QString> url, bool triggeredByDeepLink) {
    // This notifier is disposed when nobody listens: take everything before the first await.
    const auto key = key_;
    // The confirmation needs both a url and the deep-link flag; a call without a url opens the
    // sheet directly.
    if (url && triggeredByDeepLink) {
        const platform::Ref& ref = this->ref();
        const QString host = deepLinkHost(*url, ref.read(linkUrlParserProvider));
        // The dialog service may vanish while the translations load. The guarded pointer then
        // reads null and nothing is opened, since the user was never asked.
        QPointer<DialogNotifier> dialogs = &ref.notifier(dialogNotifierProvider);
        auto texts = ref.readFuture(translationsProvider);
        const auto translations = co_await texts;
        const auto& warning = translations->dialogs().confirmation().addProfileByDeepLinkWarning();
        if (!dialogs)
            co_return;
        auto asked = dialogs->showConfirmation(warning.title(), warning.message(host));
        if (!co_await asked)
            co_return;
    }
    auto shown = showOn(key, DialogView::of(AddProfileModalArgs{url}), true);
    co_await shown;
}

// An empty parse function is treated like a rejected link. Strict parsing makes malformed text
// invalid instead of silently corrected, so it is shown whole; a bare word such as "hello" has no
// host and also comes back unchanged.
QString BottomSheetsNotifier::deepLinkHost(const QString& link, const LinkUrlParser& parse) {
    const std::optional<QString> parsed = parse ? parse(link) : std::nullopt;
    const QString text = parsed ? *parsed : link;
    const QUrl uri(text, QUrl::StrictMode);
    if (uri.isValid() && !uri.host().isEmpty())
        return uri.host();
    return text;
}

QCoro::Task<void> BottomSheetsNotifier::showAppListShare(QStringList added, QHash<QString, AppPackageInfo> apps,
                                                         QStringList removed) {
    // The argument struct takes added, removed, apps, an order different from this function's
    // parameters.
    auto shown = showOn(key_, DialogView::of(AppListShareModalArgs{std::move(added), std::move(removed), std::move(apps)}),
                        true);
    co_await shown;
}

// Not a coroutine itself: it copies the key and returns showOn's task, so the task does not depend
// on this object.
QCoro::Task<std::optional<std::any>> BottomSheetsNotifier::show(DialogView view, bool scrollControlled) {
    return showOn(key_, std::move(view), scrollControlled);
}

QCoro::Task<void> BottomSheetsNotifier::showLogsShare(LogsShareModalArgs files) {
    auto shown = show(DialogView::of(std::move(files)), false);
    co_await shown;
}

QCoro::Task<void> BottomSheetsNotifier::showLogsRecent() {
    auto shown = show(DialogView::of(LogsRecentModalArgs{}), false);
    co_await shown;
}

const platform::Provider<LinkUrlParser> linkUrlParserProvider{
    "linkUrlParserProvider", platform::Lifetime::keepAlive(), [](platform::Ref&) -> LinkUrlParser {
        return [](const QString& link) -> std::optional<QString> {
            if (auto parsed = LinkParser::parse(link))
                return parsed->url;
            return std::nullopt;
        };
    }};

const platform::NotifierProvider<BottomSheetsNotifier> bottomSheetsNotifierProvider{"bottomSheetsNotifierProvider",
                                                                                    platform::Lifetime::autoDispose()};
