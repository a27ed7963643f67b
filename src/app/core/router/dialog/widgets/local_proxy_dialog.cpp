/*
 * Explains in numbered steps how to use the proxy on this machine, above its server, port and
 * password. Changes travel in a circle: an action on the fields writes a stored option, a listener
 * calls refresh, and refresh rebuilds the links, updates the fields and emits linksChanged. The
 * password is the one LAN sharing uses, while localProxyAuth decides whether it applies here.
 */
#include "core/router/dialog/widgets/local_proxy_dialog.h"

#include "async/detached.h"
#include "core/router/dialog/proxy_links.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/proxy_fields.h"
#include "core/utils/proxy_secret.h"
#include "features/profile/widget/profile_look.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using C = ConfigOptions;

namespace {

// Stores a password first and enables authentication second, so this path never switches it on
// with an empty password. An existing password is kept, because LAN sharing uses it too.
QCoro::Task<void> turnPasswordOn(platform::ProviderContainer& container) {
    if (container.read(C::lanSharingPassword).isEmpty()) {
        auto storing = container.notifier(C::lanSharingPassword).update(generateProxySecret());
        co_await storing;
    }
    auto enabling = container.notifier(C::localProxyAuth).update(true);
    co_await enabling;
}

// Clears only the flag; the stored password stays for LAN sharing and is used again by
// turnPasswordOn.
QCoro::Task<void> turnPasswordOff(platform::ProviderContainer& container) {
    auto disabling = container.notifier(C::localProxyAuth).update(false);
    co_await disabling;
}

// A step's number on a circle tinted with the primary colour.
QLabel* stepNumber(int number, QWidget* parent) {
    auto* label = new QLabel(QString::number(number), parent);
    // A side of 22 with a corner radius of 11 gives a full circle.
    label->setFixedSize(22, 22);
    label->setAlignment(Qt::AlignCenter);
    const ColorScheme& scheme = profile_look::schemeOf(parent->palette());
    QColor tint = scheme.primary;
    tint.setAlphaF(0.14);
    // HexArgb carries the tint's transparency into the style sheet; the plain name() would drop
    // it.
    label->setStyleSheet(u"QLabel{border-radius:11px;font-weight:bold;background:%1;color:%2}"_s.arg(
        tint.name(QColor::HexArgb), scheme.primary.name()));
    return label;
}

} // namespace

LocalProxyDialog::LocalProxyDialog(platform::ProviderContainer& container, QWidget* parent)
    : ProxyForm(parent)
    , container_(container) {
    setObjectName(u"localProxyForm"_s);
    const auto texts = dialog_support::textsOf(container);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QStringList steps = texts->dialogs().localProxy().steps();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        // Stays level with the first line when the step's text wraps. Index 0 is shown as step 1.
        row->addWidget(stepNumber(static_cast<int>(i + 1), this), 0, Qt::AlignTop);
        auto* text = new QLabel(steps[i], this);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        layout->addLayout(row);
    }
    layout->addSpacing(8);
    // Setting a password starts its coroutine here, whereas removing one returns the task and
    // leaves running it to the fields.
    fields_ = new ProxyFields(container,
                              {.hostLabel = texts->dialogs().localProxy().server(),
                               .portOption = &C::mixedPort,
                               .onSetPassword = [this] { platform::startDetached(turnPasswordOn(container_)); },
                               .onRemovePassword = [this] { return turnPasswordOff(container_); }},
                              this);
    // The host never changes in this form, so it is set once and refresh leaves it alone.
    fields_->setHost(QString::fromLatin1(proxy_links::localHost));
    layout->addWidget(fields_);

    const auto follow = [this](const auto&) { refresh(); };
    subscriptions_.push_back(container_.listen(C::mixedPort, follow));
    subscriptions_.push_back(container_.listen(C::localProxyAuth, follow));
    subscriptions_.push_back(container_.listen(C::lanSharingPassword, follow));
    // Fills links_ for the first time; until then links() would return a pair of empty strings.
    refresh();
}

void LocalProxyDialog::refresh() {
    const qint64 port = container_.read(C::mixedPort);
    // With authentication off the password counts as empty even if one is stored: a stored "abc"
    // reaches neither the links nor the field.
    const QString password = container_.read(C::localProxyAuth) ? container_.read(C::lanSharingPassword) : QString();
    const QString host = QString::fromLatin1(proxy_links::localHost);
    // Updated before linksChanged is emitted, so a slot that calls links() gets the new pair.
    links_ = {proxy_links::fullLink(host, port, password, QString::fromLatin1(proxy_links::localLabel)),
              proxy_links::telegramLink(host, port, password)};
    fields_->setPort(port);
    fields_->setPassword(password);
    Q_EMIT linksChanged();
}
