/*
 * Renders a consent text from Markdown and asks for true to continue or false to cancel. Clicked
 * links go to the URL launcher, never into the text view itself.
 */
#include "async/detached.h"
#include "core/router/dialog/consent_markdown.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/shared_dialogs.h"
#include "core/utils/uri_utils.h"
#include "gen/translations.h"

#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>

FreeProfileConsentDialog::FreeProfileConsentDialog(const FreeProfileConsentDialogArgs& args,
                                                   platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("freeProfileConsentDialog"));
    const auto texts = dialog_support::textsOf(container);
    DialogFrame frame(this, args.title);
    auto* consent = new QTextBrowser;
    consent->setObjectName(QStringLiteral("consent"));
    consent->setFrameShape(QFrame::NoFrame);
    // Otherwise the view would try to load a clicked link in place of the consent text.
    // anchorClicked is emitted either way.
    consent->setOpenLinks(false);
    consent->viewport()->setAutoFillBackground(false);
    // The repair works on the Markdown source, so it has to run before the document parses it.
    consent->document()->setMarkdown(repairMarkdownLinks(args.consent), QTextDocument::MarkdownDialectGitHub);
    consent->setMinimumHeight(160);
    // Links open outside; a link without a target does nothing.
    connect(consent, &QTextBrowser::anchorClicked, this, [&container](const QUrl& url) {
        // A relative link such as "page.html" has no scheme and names no place outside this text.
        if (url.isEmpty() || url.scheme().isEmpty())
            return;
        platform::startDetached(UriUtils::tryLaunch(container.read(platform::urlLauncherProvider), url));
    });
    // No outer scroll area is asked for, since a QTextBrowser scrolls by itself; the default
    // widths of 280 to 560 apply.
    frame.addBody(consent);
    auto* cancel = frame.addButton(texts->common().cancel(), material::Kind::text, QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, false); });
    auto* proceed = frame.addButton(texts->common().kContinue(), material::Kind::text, QStringLiteral("continue"));
    proceed->setDefault(true);
    connect(proceed, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, true); });
}
