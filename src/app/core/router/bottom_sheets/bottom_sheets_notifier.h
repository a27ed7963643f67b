#pragma once

#include "core/router/dialog/diagnostics_dialog_args.h"
#include "core/router/dialog/root_nav_key.h"
#include "core/utils/link_parsers.h"
#include "features/app_based_routing/model/app_list_share_args.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <any>
#include <functional>
#include <optional>
#include "async/result.h"

// AddProfileModal: with a url it parses it and adds the profile at once.
struct AddProfileModalArgs {
    std::optional<QString> url;
};

// The subscription address a link names (the link parser's url), or none when the parser takes it for no link.
using LinkUrlParser = std::function<std::optional<QString>(const QString& link)>;

// The link parser the deep-link confirmation names the host of: the profile store's.
extern const platform::Provider<LinkUrlParser> linkUrlParserProvider;

// The one entry for modal bottom sheets: shown on the root navigator (dismissible by Escape), framed with rounded top
// corners; each operation completes once its sheet has closed.
class BottomSheetsNotifier : public platform::Notifier<platform::Unit> {
public:
    platform::Unit build(platform::Ref& ref) override;

    // A url from outside the app (triggeredByDeepLink) is confirmed first ("Add profile?" with the link's host);
    // anything but yes opens nothing.
    virtual QCoro::Task<void> showAddProfile(std::optional<QString> url = std::nullopt,
                                             bool triggeredByDeepLink = false);

    // The log sharing sheet and the recent-logs sheet; each completes when its sheet closes.
    virtual QCoro::Task<void> showLogsShare(LogsShareModalArgs files);
    virtual QCoro::Task<void> showLogsRecent();

    // The host shown in the deep-link confirmation: the host of the parsed link's url (or of the text itself when
    // the link parser rejects it); the text itself when that has no host.
    static QString deepLinkHost(const QString& link, const LinkUrlParser& parse);

    // The per-app routing share sheet (draggable from 60 % to 90 % of the height).
    QCoro::Task<void> showAppListShare(QStringList added, QHash<QString, AppPackageInfo> apps, QStringList removed);

    // Shows view as a modal bottom sheet and completes with the value it closed with, or null.
    QCoro::Task<std::optional<std::any>> show(DialogView view, bool scrollControlled);

private:
    std::shared_ptr<RootNavKey> key_;
};

extern const platform::NotifierProvider<BottomSheetsNotifier> bottomSheetsNotifierProvider;
