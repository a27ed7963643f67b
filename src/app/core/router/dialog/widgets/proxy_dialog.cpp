/*
 * Hosts one of two proxy forms and swaps them as the service mode or the user's choice changes.
 * The segment buttons write otherDevices_ and the service mode listener writes tunnelMode_; both
 * then call showForm, which works out the wanted form and replaces form_ only when its kind
 * differs. followLinks then matches the copy button to the current form. The constructor creates
 * the widgets before it listens to the mode, because that listener fires at once and builds the
 * first form.
 */
#include "core/router/dialog/widgets/proxy_dialog.h"

#include "async/detached.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/lan_sharing_qr_dialog.h"
#include "core/router/dialog/widgets/local_proxy_dialog.h"
#include "core/theme/widget/material_controls.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using C = ConfigOptions;

namespace {

constexpr int dialogWidth = 360;

bool runsTunnel(ServiceMode mode) {
    return mode == ServiceMode::tun || mode == ServiceMode::router;
}

} // namespace

ProxyDialog::ProxyDialog(const ProxyDialogArgs& args, platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent)
    , container_(container)
    , args_(args)
    , otherDevices_(args.startWithOtherDevices) {
    setObjectName(u"proxyDialog"_s);
    setFixedWidth(dialogWidth);
    const auto texts = dialog_support::textsOf(container);
    const auto& localProxy = texts->dialogs().localProxy();
    setWindowTitle(localProxy.hint());
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    switch_ = new QWidget(content);
    auto* segments = new QHBoxLayout(switch_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    thisDevice_ = material::button(localProxy.thisDevice(), material::Kind::segmentFirst, switch_);
    thisDevice_->setObjectName(u"thisDevice"_s);
    others_ = material::button(localProxy.otherDevices(), material::Kind::segmentLast, switch_);
    others_->setObjectName(u"otherDevices"_s);
    for (QPushButton* segment : {thisDevice_, others_}) {
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segments->addWidget(segment, 1);
    }
    // Clicking the segment that is already chosen makes Qt uncheck it. showForm sets both segments
    // from the state again, so exactly one stays checked.
    connect(thisDevice_, &QPushButton::clicked, this, [this] {
        otherDevices_ = false;
        showForm();
    });
    connect(others_, &QPushButton::clicked, this, [this] {
        otherDevices_ = true;
        showForm();
    });
    layout->addWidget(switch_);
    formHost_ = new QVBoxLayout;
    formHost_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(formHost_);

    // Without this option dontShowAgain_ stays null, which is why showForm tests it before use.
    if (args.showDontShowAgain) {
        dontShowAgain_ = new QCheckBox(localProxy.dontShowAgain(), content);
        dontShowAgain_->setObjectName(u"dontShowAgain"_s);
        dontShowAgain_->setForegroundRole(QPalette::PlaceholderText);
        // A click stores the negation of the stored value; the box then follows the store.
        connect(dontShowAgain_, &QCheckBox::clicked, this, [this] {
            const bool hidden = container_.read(C::hideLocalProxyOnPick);
            // Takes back the toggle Qt has already made. With false stored, the click ticks the
            // box, this line unticks it, and the listener ticks it again once true is stored.
            // setChecked does not emit clicked, so this cannot loop.
            dontShowAgain_->setChecked(hidden);
            platform::startDetached(container_.notifier(C::hideLocalProxyOnPick).update(!hidden));
        });
        layout->addWidget(dontShowAgain_, 0, Qt::AlignLeading);
        subscriptions_.push_back(container_.listen(
            C::hideLocalProxyOnPick, [this](bool hidden) { dontShowAgain_->setChecked(hidden); },
            {.fireImmediately = true}));
    }
    outer->addWidget(content, 1);

    auto* bottom = new QHBoxLayout;
    copyLink_ = new QToolButton(this);
    copyLink_->setObjectName(u"copyLink"_s);
    copyLink_->setText(localProxy.copyLink());
    copyLink_->setPopupMode(QToolButton::InstantPopup);
    copyLink_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    material::setKind(copyLink_, material::Kind::text);
    auto* menu = new QMenu(copyLink_);
    menu->addAction(AppIcons::icon(Glyph::telegram, QColor(0xFF2AABEEu)), localProxy.telegramLink(), this, [this] {
            // The form is looked up when the action is triggered, so the links come from the form
            // shown at that moment and not from one replaced since the menu was built.
            if (const auto links = form_ ? form_->links() : std::nullopt)
                dialog_support::copyText(container_, links->telegram, false);
        })->setObjectName(u"copyTelegramLink"_s);
    menu->addAction(AppIcons::icon(Glyph::link), localProxy.fullLink(), this, [this] {
            if (const auto links = form_ ? form_->links() : std::nullopt)
                dialog_support::copyText(container_, links->full, false);
        })->setObjectName(u"copyFullLink"_s);
    copyLink_->setMenu(menu);
    bottom->addWidget(copyLink_);
    bottom->addStretch();
    auto* close = material::button(texts->common().close(), material::Kind::text, this);
    close->setObjectName(u"close"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    outer->addLayout(bottom);

    // Has to stay behind the creation of switch_, formHost_ and copyLink_, since the immediate
    // call runs showForm, which uses them.
    subscriptions_.push_back(container_.listen(
        C::serviceMode,
        [this](ServiceMode mode) {
            // Going from tun to router changes nothing here, so the form and its state are kept.
            // The test of form_ lets the first call through even when the mode matches the initial
            // false.
            if (runsTunnel(mode) == tunnelMode_ && form_)
                return;
            tunnelMode_ = runsTunnel(mode);
            showForm();
        },
        {.fireImmediately = true}));
}

bool ProxyDialog::showsOtherDevices() const {
    // Tunnel mode overrides the choice without changing it, so the earlier choice applies again
    // when that mode ends.
    return tunnelMode_ || otherDevices_;
}

void ProxyDialog::showForm() {
    const bool lan = showsOtherDevices();
    switch_->setVisible(!tunnelMode_);
    thisDevice_->setChecked(!lan);
    others_->setChecked(lan);
    if (dontShowAgain_)
        dontShowAgain_->setVisible(!tunnelMode_ && !lan);
    // The kind of the current form is recognised by its object name. Renaming the LAN form without
    // changing this text would make it count as the local form.
    const bool alreadyLan = form_ && form_->objectName() == u"lanSharingForm"_s;
    if (form_ && alreadyLan == lan)
        return;
    if (form_) {
        // deleteLater waits for the event loop, so hiding takes the old form out of the layout's
        // space at once while the new one is added.
        form_->hide();
        form_->deleteLater();
    }
    QWidget* content = switch_->parentWidget();
    form_ = lan ? static_cast<ProxyForm*>(new LanSharingQrDialog(container_, content))
                : static_cast<ProxyForm*>(new LocalProxyDialog(container_, content));
    formHost_->addWidget(form_);
    connect(form_, &ProxyForm::linksChanged, this, [this] { followLinks(); });
    // Sets the copy button for the new form without waiting for its first linksChanged.
    followLinks();
}

void ProxyDialog::followLinks() {
    if (!form_)
        return;
    // Whether the form offers copying at all decides visibility; whether it has links at the
    // moment decides only if the button can be pressed.
    copyLink_->setVisible(form_->showCopyLink());
    copyLink_->setEnabled(form_->links().has_value());
}
