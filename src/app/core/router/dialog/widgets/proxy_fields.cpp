/*
 * Shows a proxy's address and credentials as tiles that copy on click, and puts a ProxyFieldEditor
 * in place of a row while its value is edited. The setters store a value and call refresh, which
 * derives the host and port texts and the visible rows from the members and the open editor's
 * object name. Saving writes to the options store and not to these members, so a tile changes when
 * the owner calls the matching setter. thenEnd closes the editor once the store is done.
 */
#include "core/router/dialog/widgets/proxy_fields.h"

#include "async/detached.h"
#include "core/router/dialog/proxy_links.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/proxy_field_editor.h"
#include "core/theme/widget/material_controls.h"
#include "gen/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The mask has a fixed length, so the tile does not reveal how long the password is.
const QString passwordMask = u"••••••••"_s;

// Runs the store, then lets the fields (when still there) end editing.
QCoro::Task<void> thenEnd(QCoro::Task<void> storing, QPointer<QWidget> fields, std::function<void()> end) {
    // The editor stays open while the value is stored. If storing throws, end is not reached and
    // the editor remains with its text.
    co_await storing;
    // end uses the fields through a raw pointer, so it may run only while the guarded pointer
    // shows that they still exist.
    if (fields)
        end();
}

void setTile(QPushButton* tile, const QString& label, const QString& value) {
    tile->setText(label + u'\n' + value);
}

} // namespace

ProxyFields::ProxyFields(platform::ProviderContainer& container, Config config, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , config_(std::move(config)) {
    const auto texts = dialog_support::textsOf(container);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    addressRow_ = new QWidget(this);
    auto* addressRow = new QHBoxLayout(addressRow_);
    addressRow->setContentsMargins(0, 0, 0, 0);
    // The tile receives a function instead of a value, so a click copies what host_ holds then,
    // not what it held at construction.
    hostTile_ = tile(u"hostTile"_s, [this] { return host_.value_or(QString()); });
    portTile_ = tile(u"portTile"_s, [this] { return QString::number(port_); });
    addressRow->addWidget(hostTile_, 1);
    addressRow->addWidget(portTile_);
    auto* editPortButton = editButton(u"editPort"_s);
    connect(editPortButton, &QToolButton::clicked, this, [this] { editPort(); });
    addressRow->addWidget(editPortButton);
    layout->addWidget(addressRow_);

    noPasswordBar_ = new QWidget(this);
    noPasswordBar_->setObjectName(u"noPasswordBar"_s);
    auto* barLayout = new QHBoxLayout(noPasswordBar_);
    auto* noPassword = new QLabel(texts->dialogs().localProxy().noPassword(), noPasswordBar_);
    noPassword->setForegroundRole(QPalette::BrightText);
    barLayout->addWidget(noPassword, 1);
    auto* setPasswordButton =
        material::button(texts->dialogs().localProxy().setPassword(), material::Kind::text, noPasswordBar_);
    setPasswordButton->setObjectName(u"setPassword"_s);
    setPasswordButton->setAutoDefault(false);
    connect(setPasswordButton, &QPushButton::clicked, this, [this] {
        // With no callback configured, the button does nothing.
        if (config_.onSetPassword)
            config_.onSetPassword();
    });
    barLayout->addWidget(setPasswordButton);
    layout->addWidget(noPasswordBar_);

    credentialRow_ = new QWidget(this);
    auto* credentials = new QHBoxLayout(credentialRow_);
    credentials->setContentsMargins(0, 0, 0, 0);
    auto* userTile = tile(u"userTile"_s, [] { return QString::fromLatin1(proxy_links::userName); });
    // The user name is a constant, so its text is set once here and refresh leaves it alone.
    setTile(userTile, texts->dialogs().qrCode().username(), QLatin1String(proxy_links::userName));
    passwordTile_ = tile(u"passwordTile"_s, [this] { return password_; });
    // The tile shows the mask for good, yet its copy function returns the real password.
    setTile(passwordTile_, texts->dialogs().qrCode().password(), passwordMask);
    // As wide as its content: the user name is never cut.
    userTile->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    portTile_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    credentials->addWidget(userTile);
    credentials->addWidget(passwordTile_, 1);
    auto* editPasswordButton = editButton(u"editPassword"_s);
    connect(editPasswordButton, &QToolButton::clicked, this, [this] { editPassword(); });
    credentials->addWidget(editPasswordButton);
    layout->addWidget(credentialRow_);
    // Gives the tiles their first texts and hides the rows that do not apply. Until the owner
    // calls the setters there is no host, the port is 0 and the password is empty, so the password
    // bar is visible.
    refresh();
}

void ProxyFields::setHost(const std::optional<QString>& host) {
    host_ = host;
    refresh();
}

void ProxyFields::setPort(qint64 port) {
    port_ = port;
    refresh();
}

void ProxyFields::setPassword(const QString& password) {
    password_ = password;
    refresh();
}

QPushButton* ProxyFields::tile(const QString& name, std::function<QString()> copied) {
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setFlat(true);
    button->setLayoutDirection(Qt::LeftToRight);
    connect(button, &QPushButton::clicked, this,
            [this, copied = std::move(copied)] { dialog_support::copyText(container_, copied(), true); });
    return button;
}

QToolButton* ProxyFields::editButton(const QString& name) {
    auto* button = material::iconButton(Glyph::edit, dialog_support::textsOf(container_)->dialogs().localProxy().edit(),
                                        this);
    button->setObjectName(name);
    return button;
}

void ProxyFields::editPort() {
    // Closes any open editor first, which keeps editor_ the only one and lets port and password
    // editing replace each other.
    endEditing();
    const auto texts = dialog_support::textsOf(container_);
    const QString rangeError = texts->dialogs().localProxy().portRange();
    auto* editor = new ProxyFieldEditor(
        {texts->dialogs().qrCode().port(), texts->common().cancel(), texts->common().save(), {}, {}},
        QString::number(port_),
        [rangeError](const QString& text) -> std::optional<QString> {
            if (ProxyFieldEditor::portOf(text))
                return std::nullopt;
            return rangeError;
        },
        true, this);
    editor->setObjectName(u"portEditor"_s);
    editor->onCancel = [this] { endEditing(); };
    editor->onSave = [this](const QString& text) {
        // Dereferencing the parsed port relies on the editor calling onSave only for text its
        // validator accepted, and that validator uses the same portOf. portOption has to be set by
        // the owner, as it is not tested here.
        auto storing = container_.notifier(*config_.portOption).update(*ProxyFieldEditor::portOf(text));
        platform::startDetached(thenEnd(std::move(storing), QPointer<QWidget>(this), [this] { endEditing(); }));
    };
    // Inserting at the row's own index puts the editor exactly where the row was; refresh then
    // hides the row.
    static_cast<QBoxLayout*>(layout())->insertWidget(layout()->indexOf(addressRow_), editor);
    // Must be assigned before refresh, which reads the editor's name to decide what to hide.
    editor_ = editor;
    refresh();
}

void ProxyFields::editPassword() {
    endEditing();
    const auto texts = dialog_support::textsOf(container_);
    const QString shortError = texts->dialogs().localProxy().passwordTooShort();
    auto* editor = new ProxyFieldEditor(
        {texts->dialogs().qrCode().password(), texts->common().cancel(), texts->common().save(),
         texts->dialogs().qrCode().showPassword(), texts->dialogs().qrCode().hidePassword()},
        password_,
        [shortError](const QString& text) -> std::optional<QString> {
            // Counts UTF-16 units of the trimmed text: "abc " is measured as three and rejected,
            // "abcd" is accepted.
            if (text.size() >= 4)
                return std::nullopt;
            return shortError;
        },
        false, this);
    editor->setObjectName(u"passwordEditor"_s);
    editor->onCancel = [this] { endEditing(); };
    editor->onSave = [this](const QString& text) {
        auto storing = container_.notifier(ConfigOptions::lanSharingPassword).update(text);
        platform::startDetached(thenEnd(std::move(storing), QPointer<QWidget>(this), [this] { endEditing(); }));
    };
    // The remove button exists only when the owner supplied a way to remove. Like saving, it
    // closes the editor after the task has finished.
    if (config_.onRemovePassword) {
        editor->addRemoveAction(texts->dialogs().localProxy().removePassword(), [this] {
            platform::startDetached(
                thenEnd(config_.onRemovePassword(), QPointer<QWidget>(this), [this] { endEditing(); }));
        });
    }
    static_cast<QBoxLayout*>(layout())->insertWidget(layout()->indexOf(credentialRow_), editor);
    editor_ = editor;
    refresh();
}

void ProxyFields::endEditing() {
    if (editor_) {
        editor_->hide();
        // This is often called from the editor's own callbacks, such as onCancel, where deleting
        // it directly would destroy an object whose code is still running.
        editor_->deleteLater();
        // Cleared before refresh so that the hidden row comes back.
        editor_ = nullptr;
    }
    refresh();
}

void ProxyFields::refresh() {
    const auto texts = dialog_support::textsOf(container_);
    setTile(hostTile_, config_.hostLabel, host_.value_or(u"…"_s));
    // Without a host the tile is disabled, so a click cannot copy an empty text.
    hostTile_->setEnabled(host_.has_value());
    setTile(portTile_, texts->dialogs().qrCode().port(), QString::number(port_));
    const bool editingPort = editor_ && editor_->objectName() == u"portEditor"_s;
    const bool editingPassword = editor_ && editor_->objectName() == u"passwordEditor"_s;
    addressRow_->setVisible(!editingPort);
    // At most one of the bar and the credential row is visible. An empty password shows the bar
    // and a set one shows the row, while the password editor hides both.
    noPasswordBar_->setVisible(password_.isEmpty() && !editingPassword);
    credentialRow_->setVisible(!password_.isEmpty() && !editingPassword);
}
