/*
 * Builds a small message dialog in which a help button opens a link through the container's URL
 * launcher and leaves the dialog open, while the default OK button accepts it.
 */
#include "async/detached.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/shared_dialogs.h"
#include "core/utils/uri_utils.h"
#include "gen/translations.h"

#include <QLabel>
#include <QPushButton>

NoActiveProfileDialog::NoActiveProfileDialog(platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("noActiveProfileDialog"));
    const auto texts = dialog_support::textsOf(container);
    const auto& strings = texts->dialogs().noActiveProfile();
    DialogFrame frame(this, strings.title(), Glyph::infoOutline);
    frame.addBody(DialogFrame::bodyText(strings.msg()));
    auto* help = frame.addButton(strings.helpBtn().label(), material::Kind::text, QStringLiteral("openBot"));
    // The URL is copied into the handler because the texts it comes from are a local of this
    // constructor. The container is captured by reference and must outlive the dialog.
    connect(help, &QPushButton::clicked, this, [&container, url = strings.helpBtn().url()] {
        platform::startDetached(UriUtils::tryLaunch(container.read(platform::urlLauncherProvider), QUrl(url)));
    });
    auto* ok = frame.addButton(texts->common().ok(), material::Kind::text, QStringLiteral("ok"));
    // Enter therefore accepts the dialog instead of opening the link.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}
