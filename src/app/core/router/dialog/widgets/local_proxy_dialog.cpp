#include "core/router/dialog/widgets/local_proxy_dialog.h"

#include "async/detached.h"
#include "core/router/dialog/proxy_links.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/utils/proxy_secret.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using C = ConfigOptions;

namespace {

constexpr int dialogWidth = 360;
const QString passwordMask = u"••••••••"_s;

QCoro::Task<void> turnPasswordOn(platform::ProviderContainer& container) {
    if (container.read(C::lanSharingPassword).isEmpty()) {
        auto storing = container.notifier(C::lanSharingPassword).update(generateProxySecret());
        co_await storing;
    }
    auto enabling = container.notifier(C::localProxyAuth).update(true);
    co_await enabling;
}

void setTile(QPushButton* tile, const QString& label, const QString& value) {
    tile->setText(label + u'\n' + value);
}

} // namespace

LocalProxyDialog::LocalProxyDialog(const ProxyDialogArgs& args, platform::ProviderContainer& container,
                                   QWidget* parent)
    : QDialog(parent)
    , container_(container) {
    setObjectName(u"localProxyDialog"_s);
    setFixedWidth(dialogWidth);
    const auto texts = dialog_support::textsOf(container);
    setWindowTitle(texts->dialogs().localProxy().hint());
    auto* layout = new QVBoxLayout(this);

    // The steps, numbered from 1.
    const QStringList steps = texts->dialogs().localProxy().steps();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        auto* row = new QHBoxLayout;
        auto* number = new QLabel(u"<b>"_s + QString::number(i + 1) + u"</b>"_s, this);
        number->setFixedWidth(22);
        number->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(steps[i], this);
        text->setWordWrap(true);
        row->addWidget(number);
        row->addWidget(text, 1);
        layout->addLayout(row);
    }

    // Server and port.
    auto* addressRow = new QHBoxLayout;
    hostTile_ = tile(u"hostTile"_s, this);
    setTile(hostTile_, texts->dialogs().localProxy().server(), QLatin1String(proxy_links::localHost));
    connect(hostTile_, &QPushButton::clicked, this,
            [this] { dialog_support::copyText(container_, QLatin1String(proxy_links::localHost), true); });
    portTile_ = tile(u"portTile"_s, this);
    connect(portTile_, &QPushButton::clicked, this,
            [this] { dialog_support::copyText(container_, QString::number(port_), true); });
    addressRow->addWidget(hostTile_, 1);
    addressRow->addWidget(portTile_);
    layout->addLayout(addressRow);

    // No password yet, or the user name and password.
    noPasswordBar_ = new QWidget(this);
    noPasswordBar_->setObjectName(u"noPasswordBar"_s);
    auto* barLayout = new QHBoxLayout(noPasswordBar_);
    barLayout->addWidget(new QLabel(texts->dialogs().localProxy().noPassword(), noPasswordBar_), 1);
    auto* setPasswordButton = new QPushButton(texts->dialogs().localProxy().setPassword(), noPasswordBar_);
    setPasswordButton->setObjectName(u"setPassword"_s);
    setPasswordButton->setAutoDefault(false);
    connect(setPasswordButton, &QPushButton::clicked, this, [this] { setPassword(); });
    barLayout->addWidget(setPasswordButton);
    layout->addWidget(noPasswordBar_);

    credentialRow_ = new QWidget(this);
    auto* credentials = new QHBoxLayout(credentialRow_);
    credentials->setContentsMargins(0, 0, 0, 0);
    userTile_ = tile(u"userTile"_s, credentialRow_);
    setTile(userTile_, texts->dialogs().qrCode().username(), QLatin1String(proxy_links::userName));
    connect(userTile_, &QPushButton::clicked, this,
            [this] { dialog_support::copyText(container_, QLatin1String(proxy_links::userName), true); });
    passwordTile_ = tile(u"passwordTile"_s, credentialRow_);
    setTile(passwordTile_, texts->dialogs().qrCode().password(), passwordMask);
    connect(passwordTile_, &QPushButton::clicked, this,
            [this] { dialog_support::copyText(container_, password_, true); });
    credentials->addWidget(userTile_);
    credentials->addWidget(passwordTile_, 1);
    layout->addWidget(credentialRow_);

    if (args.showDontShowAgain) {
        dontShowAgain_ = new QCheckBox(texts->dialogs().localProxy().dontShowAgain(), this);
        dontShowAgain_->setObjectName(u"dontShowAgain"_s);
        // A click stores the negation of the stored value; the box then follows the store.
        connect(dontShowAgain_, &QCheckBox::clicked, this, [this] {
            const bool hidden = container_.read(C::hideLocalProxyOnPick);
            platform::startDetached(container_.notifier(C::hideLocalProxyOnPick).update(!hidden));
            refresh();
        });
        layout->addWidget(dontShowAgain_);
    }

    auto* bottom = new QHBoxLayout;
    copyLink_ = new QToolButton(this);
    copyLink_->setObjectName(u"copyLink"_s);
    copyLink_->setText(texts->dialogs().localProxy().copyLink());
    copyLink_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(copyLink_);
    menu->addAction(texts->dialogs().localProxy().telegramLink(), this,
                    [this] { dialog_support::copyText(container_, telegramLink_, false); })
        ->setObjectName(u"copyTelegramLink"_s);
    menu->addAction(texts->dialogs().localProxy().fullLink(), this,
                    [this] { dialog_support::copyText(container_, fullLink_, false); })
        ->setObjectName(u"copyFullLink"_s);
    copyLink_->setMenu(menu);
    bottom->addWidget(copyLink_);
    bottom->addStretch();
    auto* close = new QPushButton(texts->common().close(), this);
    close->setObjectName(u"close"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    const auto follow = [this](const auto&) { refresh(); };
    subscriptions_.push_back(container_.listen(C::mixedPort, follow));
    subscriptions_.push_back(container_.listen(C::localProxyAuth, follow));
    subscriptions_.push_back(container_.listen(C::lanSharingPassword, follow));
    subscriptions_.push_back(container_.listen(C::hideLocalProxyOnPick, follow));
    refresh();
}

QPushButton* LocalProxyDialog::tile(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setFlat(true);
    return button;
}

void LocalProxyDialog::refresh() {
    const auto texts = dialog_support::textsOf(container_);
    port_ = container_.read(C::mixedPort);
    password_ = container_.read(C::localProxyAuth) ? container_.read(C::lanSharingPassword) : QString();
    const QString host = QLatin1String(proxy_links::localHost);
    fullLink_ = proxy_links::fullLink(host, port_, password_, QLatin1String(proxy_links::localLabel));
    telegramLink_ = proxy_links::telegramLink(host, port_, password_);
    setTile(portTile_, texts->dialogs().qrCode().port(), QString::number(port_));
    noPasswordBar_->setVisible(password_.isEmpty());
    credentialRow_->setVisible(!password_.isEmpty());
    if (dontShowAgain_)
        dontShowAgain_->setChecked(container_.read(C::hideLocalProxyOnPick));
}

void LocalProxyDialog::setPassword() {
    platform::startDetached(turnPasswordOn(container_));
}
