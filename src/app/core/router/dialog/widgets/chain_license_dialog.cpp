/*
 * Shows the licence text of WARP or Psiphon and closes with the user's answer. A link is known by
 * its index throughout, 0 for the terms and 1 for the privacy policy: it selects the address, the
 * focus stop and the anchor in the text. Mouse clicks arrive through the label and keys through
 * the stops, and both end in openLink(). render() rewrites the whole label text, so the label must
 * exist before it runs; the constructor calls it last.
 */
#include "core/router/dialog/widgets/chain_license_dialog.h"

#include "async/detached.h"
#include "core/router/dialog/dialog_route.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/utils/uri_utils.h"
#include "core/widget/link_focus_stop.h"
#include "gen/translations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int minBodyWidth = 280;
constexpr int maxBodyWidth = 560;

} // namespace

ChainLicenseDialog::ChainLicenseDialog(const ChainLicenseDialogArgs& args, platform::ProviderContainer& container,
                                       QWidget* parent)
    : QDialog(parent)
    , container_(container)
    , mode_(args.mode)
    , targets_(linkTargets(args.mode)) {
    setObjectName(u"chainLicenseDialog"_s);
    const auto texts = dialog_support::textsOf(container);
    const bool warp = mode_ == ChainMode::warp;
    const QString title = warp ? texts->dialogs().warpLicense().title() : texts->dialogs().psiphonLicense().title();
    setWindowTitle(title);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialog_support::titleLabel(title, this));
    for (int i = 0; i < 2; ++i) {
        // The first callback redraws the text so that the link colour follows the focus; the
        // second opens the link. Capturing i by value gives each stop its own index.
        stops_[i] = new LinkFocusStop([this] { render(); }, [this, i] { openLink(i); }, this);
        stops_[i]->setObjectName(i == 0 ? u"termsLink"_s : u"privacyLink"_s);
        layout->addWidget(stops_[i]);
    }
    description_ = new QLabel;
    description_->setObjectName(u"description"_s);
    description_->setWordWrap(true);
    description_->setTextFormat(Qt::RichText);
    // Links react to the mouse only, as the stops above handle the keyboard.
    description_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The anchor is the bare index, "0" or "1", and not an address, so the label reports it here
    // and the real address stays in targets_.
    connect(description_, &QLabel::linkActivated, this, [this](const QString& link) { openLink(link.toInt()); });
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(minBodyWidth);
    scroll->setMaximumWidth(maxBodyWidth);
    scroll->setWidget(description_);
    layout->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* decline = new QPushButton(texts->common().decline(), this);
    decline->setObjectName(u"decline"_s);
    // Dialog buttons are auto-default otherwise, and Enter pressed on a link stop could then
    // answer the question. The same holds for Agree.
    decline->setAutoDefault(false);
    connect(decline, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, false); });
    buttons->addWidget(decline);
    auto* agree = new QPushButton(texts->common().agree(), this);
    agree->setObjectName(u"agree"_s);
    agree->setAutoDefault(false);
    connect(agree, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, true); });
    buttons->addWidget(agree);
    layout->addLayout(buttons);
    // Tab goes from the terms to the privacy policy, the order of the indexes.
    setTabOrder(stops_[0], stops_[1]);
    render();
}

std::array<QUrl, 2> ChainLicenseDialog::linkTargets(ChainMode mode) {
    if (mode == ChainMode::psiphon)
        return {QUrl(u"https://psiphon.ca/en/license.html"_s), QUrl(u"https://psiphon.ca/en/privacy.html"_s)};
    return {QUrl(u"https://www.cloudflare.com/application/terms/"_s),
            QUrl(u"https://www.cloudflare.com/application/privacypolicy/"_s)};
}

void ChainLicenseDialog::openLink(int index) {
    // The index may come from anchor text, so it is checked before it is used on the two-element
    // array.
    if (index < 0 || index > 1)
        return;
    // The launch runs detached: the dialog stays open and usable, and the outcome is not used
    // here.
    platform::startDetached(UriUtils::tryLaunch(container_.read(platform::urlLauncherProvider), targets_[index]));
}

void ChainLicenseDialog::render() {
    const auto texts = dialog_support::textsOf(container_);
    const bool psiphon = mode_ == ChainMode::psiphon;
    // The link pieces carry their index as the anchor; the label reports it back when clicked.
    auto link = [this, psiphon](int index) -> LinkBuilder {
        return [this, psiphon, index](const QString& text) {
            // The stops start as null pointers, so a link without its stop is drawn as not
            // focused.
            const bool focused = stops_[index] && stops_[index]->hasFocus();
            QString style = u"color:"_s + (focused ? u"green"_s : u"blue"_s) + u';';
            style += psiphon ? u"font-weight:bold;text-decoration:underline;"_s : u"text-decoration:none;"_s;
            // The span's text is finished HTML with the label escaped. Its own callback stays
            // empty because clicks come back through linkActivated. A focused WARP link gets the
            // style "color:green;text-decoration:none;".
            return TextSpan::link(u"<a href=\""_s + QString::number(index) + u"\" style=\""_s + style + u"\">"_s +
                                      text.toHtmlEscaped() + u"</a>"_s,
                                  [] {});
        };
    };
    const RichText rich = psiphon ? texts->dialogs().psiphonLicense().description(link(0), link(1))
                                  : texts->dialogs().warpLicense().description(link(0), link(1));
    QString html;
    for (const TextSpan& span : rich)
        html += span.isLink() ? span.text : span.text.toHtmlEscaped();
    description_->setText(html);
}
