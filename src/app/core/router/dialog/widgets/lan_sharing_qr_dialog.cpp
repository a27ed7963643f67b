/*
 * Shows another device how to reach this machine's proxy, as a QR code and as fields. Everything
 * meets in refresh, which combines the stored port, password and sharing flag with the result of
 * one address lookup; it runs at construction, when an option changes and when the lookup ends.
 * The lookup is pending, ended without a LAN address, or ended with one, and only the last state
 * yields links and a QR code.
 */
#include "core/router/dialog/widgets/lan_sharing_qr_dialog.h"

#include "async/detached.h"
#include "core/router/dialog/proxy_links.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/proxy_fields.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/theme/widget/material_controls.h"
#include "core/utils/proxy_secret.h"
#include "core/utils/clock_provider.h"
#include "features/common/lan/local_network.h"
#include "features/common/widget/qr_code_dialog.h"
#include "features/profile/widget/profile_look.h"
#include "features/settings/data/config_options.h"
#include "gen/translations.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using C = ConfigOptions;

namespace {

// Used for the stack and for the code inside it, so switching between placeholder and code does
// not shift the layout.
constexpr int qrSide = 208;

// Overwrites any present password. The form is not told directly: its listener on
// lanSharingPassword redraws the code and the fields.
QCoro::Task<void> newPassword(platform::ProviderContainer& container) {
    auto storing = container.notifier(C::lanSharingPassword).update(generateProxySecret());
    co_await storing;
}

} // namespace

LanSharingQrDialog::LanSharingQrDialog(platform::ProviderContainer& container, QWidget* parent)
    : ProxyForm(parent)
    , container_(container) {
    setObjectName(u"lanSharingForm"_s);
    const auto texts = dialog_support::textsOf(container);
    const ColorScheme& scheme = profile_look::schemeOf(palette());
    auto* stack = new QStackedLayout(this);
    // Keeps both layers visible at once; the default mode would hide the body while the overlay
    // shows.
    stack->setStackingMode(QStackedLayout::StackAll);

    body_ = new QWidget(this);
    body_->setObjectName(u"lanBody"_s);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    code_ = new QStackedWidget(body_);
    code_->setFixedSize(qrSide, qrSide);
    placeholder_ = new QWidget(code_);
    placeholder_->setObjectName(u"qrPlaceholder"_s);
    // Lets a plain QWidget paint the rounded background from the style sheet.
    placeholder_->setAttribute(Qt::WA_StyledBackground);
    // The object name in the selector keeps this background off the child widgets.
    placeholder_->setStyleSheet(u"#qrPlaceholder{border-radius:16px;background:%1}"_s.arg(
        scheme.surfaceContainerHighest.name()));
    auto* placeholderColumn = new QVBoxLayout(placeholder_);
    placeholderBusy_ = new BusyIndicator(BusyIndicator::Shape::circle, placeholder_);
    placeholderColumn->addWidget(placeholderBusy_, 0, Qt::AlignCenter);
    // Shares the placeholder with the busy indicator; refresh shows exactly one of the two.
    placeholderNone_ = new QWidget(placeholder_);
    auto* noneColumn = new QVBoxLayout(placeholderNone_);
    auto* wifiOff = new QLabel(placeholderNone_);
    wifiOff->setPixmap(AppIcons::icon(Glyph::wifiOff).pixmap(44, 44));
    noneColumn->addWidget(wifiOff, 0, Qt::AlignHCenter);
    auto* noNetwork = new QLabel(texts->dialogs().qrCode().noLocalNetwork(), placeholderNone_);
    noNetwork->setObjectName(u"noLocalNetwork"_s);
    noNetwork->setAlignment(Qt::AlignCenter);
    noNetwork->setWordWrap(true);
    noneColumn->addWidget(noNetwork);
    placeholderColumn->addWidget(placeholderNone_, 0, Qt::AlignCenter);
    code_->addWidget(placeholder_);
    column->addWidget(code_, 0, Qt::AlignHCenter);
    auto* line = new QLabel(texts->dialogs().qrCode().lanLine(), body_);
    line->setAlignment(Qt::AlignCenter);
    line->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(line);
    // This form gives a way to set a new password but none to remove it.
    fields_ = new ProxyFields(container,
                              {.hostLabel = texts->dialogs().qrCode().ip(),
                               .portOption = &C::lanSharingPort,
                               .onSetPassword = [this] { platform::startDetached(newPassword(container_)); },
                               .onRemovePassword = {}},
                              body_);
    column->addWidget(fields_);
    stack->addWidget(body_);

    overlay_ = new QWidget(this);
    auto* overlayLayout = new QVBoxLayout(overlay_);
    auto* turnOn = material::button(texts->dialogs().localProxy().turnOnSharing(), material::Kind::filled, Glyph::power,
                                    overlay_);
    turnOn->setObjectName(u"turnOnSharing"_s);
    turnOn->setAutoDefault(false);
    connect(turnOn, &QPushButton::clicked, this, [this] { platform::startDetached(setLanSharing(container_, true)); });
    overlayLayout->addWidget(turnOn, 0, Qt::AlignCenter);
    stack->addWidget(overlay_);
    // Owned by body_ once set; refresh switches it on and off instead of making a new one.
    auto* dim = new QGraphicsOpacityEffect(body_);
    dim->setOpacity(0.25);
    body_->setGraphicsEffect(dim);

    // Ignores the value it is given and lets refresh read all options again, so one lambda serves
    // listeners of different types.
    const auto follow = [this](const auto&) { refresh(); };
    subscriptions_.push_back(container_.listen(C::lanSharingPort, follow));
    subscriptions_.push_back(container_.listen(C::lanSharingPassword, follow));
    subscriptions_.push_back(container_.listen(C::allowConnectionFromLan, follow));
    // Draws the pending state. The lookup starts last because its callback ends in refresh, which
    // needs every widget made above.
    refresh();
    lookUpLanIp(container.read(lanAddressSourceProvider), *container.read(clockProvider), this,
                [this](std::optional<QHostAddress> address) { addressFound(std::move(address)); });
}

void LanSharingQrDialog::addressFound(std::optional<QHostAddress> address) {
    // Set even when no address came back; this is what tells a failed lookup from one still
    // running.
    lookupDone_ = true;
    address_ = std::move(address);
    refresh();
}

bool LanSharingQrDialog::hasLanAddress() const {
    return lookupDone_ && address_ && !address_->isLoopback();
}

std::optional<ProxyLinkPair> LanSharingQrDialog::links() const {
    if (!hasLanAddress())
        return std::nullopt;
    const QString host = address_->toString();
    // Port and password are read on each call, not cached, so the links match the stored values at
    // that moment.
    const qint64 port = container_.read(C::lanSharingPort);
    const QString password = container_.read(C::lanSharingPassword);
    return ProxyLinkPair{proxy_links::fullLink(host, port, password, QString::fromLatin1(proxy_links::lanLabel)),
                         proxy_links::telegramLink(host, port, password)};
}

bool LanSharingQrDialog::showCopyLink() const {
    // links() may still return a pair while sharing is off; this flag alone says whether to offer
    // it.
    return container_.read(C::allowConnectionFromLan);
}

void LanSharingQrDialog::refresh() {
    const qint64 port = container_.read(C::lanSharingPort);
    const QString password = container_.read(C::lanSharingPassword);
    const bool sharing = container_.read(C::allowConnectionFromLan);
    std::optional<QString> host;
    // Three cases: unset while the lookup runs, the found address, or localHost when it found
    // none. A loopback result is shown in the field too, though it gets no QR code.
    if (lookupDone_)
        host = address_ ? address_->toString() : QString::fromLatin1(proxy_links::localHost);
    fields_->setHost(host);
    fields_->setPort(port);
    fields_->setPassword(password);

    // True only after a lookup that found an address, so host is set and can be dereferenced here.
    if (hasLanAddress()) {
        const QString text = proxy_links::lanQrText(*host, port, password);
        // Many refreshes leave the text alone, for example when only sharing is switched, and then
        // the existing view is kept.
        if (!qr_ || text != qrText_) {
            // Deleted once control is back in the event loop, by which time the new view is the
            // current page.
            if (qr_)
                qr_->deleteLater();
            qr_ = new QrCodeView(text, qrSide, code_);
            qr_->setObjectName(u"lanQr"_s);
            code_->addWidget(qr_);
            qrText_ = text;
        }
        code_->setCurrentWidget(qr_);
    } else {
        placeholderBusy_->setVisible(!lookupDone_);
        placeholderNone_->setVisible(lookupDone_);
        code_->setCurrentWidget(placeholder_);
    }

    // Dimming, disabling and the overlay change together: with sharing off the body is faint and
    // inert, and only the overlay's button responds.
    body_->graphicsEffect()->setEnabled(!sharing);
    body_->setEnabled(sharing);
    overlay_->setVisible(!sharing);
    // The body was added first and is the stack's current widget, so the overlay must be lifted
    // above it to be seen and clicked.
    if (!sharing)
        overlay_->raise();
    Q_EMIT linksChanged();
}
