#include "core/router/dialog/widgets/local_proxy_dialog.h"

#include "async/detached.h"
#include "core/router/dialog/proxy_links.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/proxy_field_editor.h"
#include "core/utils/proxy_secret.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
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

// Stores a value, then lets the dialog (when still there) end editing.
template <typename T>
QCoro::Task<void> storeThenEnd(const platform::NotifierProvider<PreferencesNotifier<T>>& option,
                               platform::ProviderContainer& container, T value, QPointer<QWidget> dialog,
                               std::function<void()> end) {
    auto storing = container.notifier(option).update(std::move(value));
    co_await storing;
    if (dialog)
        end();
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
    addressRow_ = new QWidget(this);
    auto* addressRow = new QHBoxLayout(addressRow_);
    addressRow->setContentsMargins(0, 0, 0, 0);
    hostTile_ = tile(u"hostTile"_s, addressRow_, [] { return QString::fromLatin1(proxy_links::localHost); });
    setTile(hostTile_, texts->dialogs().localProxy().server(), QLatin1String(proxy_links::localHost));
    portTile_ = tile(u"portTile"_s, addressRow_, [this] { return QString::number(port_); });
    addressRow->addWidget(hostTile_, 1);
    addressRow->addWidget(portTile_);
    auto* editPortButton = editButton(u"editPort"_s, addressRow_);
    connect(editPortButton, &QToolButton::clicked, this, [this] { editPort(); });
    addressRow->addWidget(editPortButton);
    layout->addWidget(addressRow_);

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
    userTile_ = tile(u"userTile"_s, credentialRow_, [] { return QString::fromLatin1(proxy_links::userName); });
    setTile(userTile_, texts->dialogs().qrCode().username(), QLatin1String(proxy_links::userName));
    passwordTile_ = tile(u"passwordTile"_s, credentialRow_, [this] { return password_; });
    setTile(passwordTile_, texts->dialogs().qrCode().password(), passwordMask);
    credentials->addWidget(userTile_);
    credentials->addWidget(passwordTile_, 1);
    auto* editPasswordButton = editButton(u"editPassword"_s, credentialRow_);
    connect(editPasswordButton, &QToolButton::clicked, this, [this] { editPassword(); });
    credentials->addWidget(editPasswordButton);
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

QPushButton* LocalProxyDialog::tile(const QString& name, QWidget* parent, std::function<QString()> copied) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setFlat(true);
    connect(button, &QPushButton::clicked, this,
            [this, copied = std::move(copied)] { dialog_support::copyText(container_, copied(), true); });
    return button;
}

QToolButton* LocalProxyDialog::editButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon::fromTheme(u"document-edit"_s));
    button->setText(u"✎"_s);
    button->setFixedSize(40, 40);
    button->setToolTip(dialog_support::textsOf(container_)->dialogs().localProxy().edit());
    return button;
}

void LocalProxyDialog::editPort() {
    endEditing();
    const auto texts = dialog_support::textsOf(container_);
    const QString rangeError = texts->dialogs().localProxy().portRange();
    auto* editor = new ProxyFieldEditor(
        {texts->dialogs().qrCode().port(), texts->common().cancel(), texts->common().save()}, QString::number(port_),
        [rangeError](const QString& text) -> std::optional<QString> {
            if (ProxyFieldEditor::portOf(text))
                return std::nullopt;
            return rangeError;
        },
        true, this);
    editor->setObjectName(u"portEditor"_s);
    editor->onCancel = [this] { endEditing(); };
    editor->onSave = [this](const QString& text) {
        platform::startDetached(storeThenEnd<qint64>(C::mixedPort, container_, *ProxyFieldEditor::portOf(text),
                                                     QPointer<QWidget>(this), [this] { endEditing(); }));
    };
    static_cast<QBoxLayout*>(layout())->insertWidget(layout()->indexOf(addressRow_), editor);
    editor_ = editor;
    refresh();
}

void LocalProxyDialog::editPassword() {
    endEditing();
    const auto texts = dialog_support::textsOf(container_);
    const QString shortError = texts->dialogs().localProxy().passwordTooShort();
    auto* editor = new ProxyFieldEditor(
        {texts->dialogs().qrCode().password(), texts->common().cancel(), texts->common().save()}, password_,
        [shortError](const QString& text) -> std::optional<QString> {
            if (text.size() >= 4)
                return std::nullopt;
            return shortError;
        },
        false, this);
    editor->setObjectName(u"passwordEditor"_s);
    editor->onCancel = [this] { endEditing(); };
    editor->onSave = [this](const QString& text) {
        platform::startDetached(storeThenEnd<QString>(C::lanSharingPassword, container_, text,
                                                      QPointer<QWidget>(this), [this] { endEditing(); }));
    };
    // Removing turns the authentication off; the stored password stays.
    editor->addRemoveAction(texts->dialogs().localProxy().removePassword(), [this] {
        platform::startDetached(
            storeThenEnd<bool>(C::localProxyAuth, container_, false, QPointer<QWidget>(this), [this] { endEditing(); }));
    });
    static_cast<QBoxLayout*>(layout())->insertWidget(layout()->indexOf(credentialRow_), editor);
    editor_ = editor;
    refresh();
}

void LocalProxyDialog::endEditing() {
    if (editor_) {
        editor_->hide();
        editor_->deleteLater();
        editor_ = nullptr;
    }
    refresh();
}

void LocalProxyDialog::refresh() {
    const auto texts = dialog_support::textsOf(container_);
    port_ = container_.read(C::mixedPort);
    password_ = container_.read(C::localProxyAuth) ? container_.read(C::lanSharingPassword) : QString();
    const QString host = QLatin1String(proxy_links::localHost);
    fullLink_ = proxy_links::fullLink(host, port_, password_, QLatin1String(proxy_links::localLabel));
    telegramLink_ = proxy_links::telegramLink(host, port_, password_);
    setTile(portTile_, texts->dialogs().qrCode().port(), QString::number(port_));
    const bool editingPort = editor_ && editor_->objectName() == u"portEditor"_s;
    const bool editingPassword = editor_ && editor_->objectName() == u"passwordEditor"_s;
    addressRow_->setVisible(!editingPort);
    noPasswordBar_->setVisible(password_.isEmpty() && !editingPassword);
    credentialRow_->setVisible(!password_.isEmpty() && !editingPassword);
    if (dontShowAgain_)
        dontShowAgain_->setChecked(container_.read(C::hideLocalProxyOnPick));
}

void LocalProxyDialog::setPassword() {
    platform::startDetached(turnPasswordOn(container_));
}
