/*
 * Builds the page for the ways traffic enters the core: service mode, local proxy, LAN sharing and
 * further ports. Most rows are bound straight to one option, while the subtitles that combine
 * several options are recomputed by one refresh function subscribed to each of them. The secret
 * tiles under the local proxy and under LAN sharing show the same stored password, so an edit
 * through one reaches the other by its subscription. Editing is a detached coroutine that asks,
 * confirms a removal and only then stores.
 */
#include "features/settings/pages/inbound_options_page.h"

#include "core/app_info/release.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"
#include "core/utils/proxy_secret.h"
#include "core/utils/validators.h"
#include "features/settings/data/config_options.h"
#include "features/settings/model/settings_rows_logic.h"
#include "features/settings/widget/settings_glyphs.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using C = ConfigOptions;

namespace {

// A fixed number of bullets, so the hidden secret does not give away its length.
constexpr auto bullets = u"••••••••";

// The port rows share digits-only input and the integer parser; only the validator differs, since
// some ports must also be checked against another one.
ValueRowSpec<qint64> portSpec(const QString& title, Glyph glyph, std::function<bool(const QString&)> validator) {
    return {.title = title,
            .glyph = glyph,
            .validator = std::move(validator),
            .parser = settings_rows::parseInteger,
            .digitsOnly = true};
}

} // namespace

// The row's callbacks keep a reference to the container, which must therefore outlive the row. The
// row itself holds the subscription, so it ends with the widgets it updates.
PreferenceRow* lanSharingPreferenceRow(platform::ProviderContainer& container, QWidget* parent) {
    const auto t = dialog_support::textsOf(container);
    auto* row = new PreferenceRow(Glyph::share, t->pages().settings().inbound().lanSharing(), parent);
    row->setObjectName(u"lanSharing"_s);
    auto* qr = material::iconButton(Glyph::qrCode, t->pages().settings().inbound().qrCode());
    qr->setObjectName(u"lanSharingQr"_s);
    material::setKind(qr, material::Kind::tonal);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(24);
    row->addTrailing(qr);
    row->addTrailing(divider);
    // Turning sharing on makes a password first when none is set, as the sharing dialog does.
    row->addTrailing(new SwitchPreferenceWidget(container, C::allowConnectionFromLan, nullptr,
                                                [&container](bool on) { return setLanSharing(container, on); }));
    // Shared by the button and the row. The dialog's task is detached because a click handler
    // cannot wait for it.
    const auto openQr = [&container] {
        platform::startDetached(container.notifier(dialogNotifierProvider).showLanSharingQr());
    };
    QObject::connect(qr, &QToolButton::clicked, row, openQr);
    // A tap on the row opens the dialog too, whether sharing is on or off.
    QObject::connect(row, &PreferenceRow::activated, row, openQr);
    // Fires at once, so the button and its divider have the right visibility before the first
    // change.
    row->keep(container.listen(
        C::allowConnectionFromLan,
        [qr, divider](bool shared) {
            qr->setVisible(shared);
            divider->setVisible(shared);
        },
        {.fireImmediately = true}));
    return row;
}

// Leaves the stored secret alone when the dialog is cancelled, the result equals the current
// secret, or the removal is not confirmed. The container is used after each wait and has to live
// as long as the coroutine.
QCoro::Task<void> editProxySecret(platform::ProviderContainer& container) {
    const auto t = dialog_support::textsOf(container);
    const auto& inbound = t->pages().settings().inbound();
    const QString current = container.read(C::lanSharingPassword);
    // "Generate" closes the dialog with the field's text, which is then dropped for a new secret.
    auto generate = std::make_shared<bool>(false);
    auto asking = container.notifier(dialogNotifierProvider)
                      .showSettingInput<QString>(inbound.proxySecret(), current, {}, settings_rows::isAcceptableSecret,
                                                 {}, {}, {},
                                                 std::pair{inbound.generateSecret(),
                                                           std::function<void()>([generate] { *generate = true; })});
    const auto answer = co_await asking;
    // A missing answer means cancel only if "Generate" was not pressed, so both have to be looked
    // at.
    if (!answer && !*generate)
        co_return;
    // The typed text is trimmed before it is compared and stored: " abcd " becomes "abcd", and if
    // that is the current secret nothing is written.
    const QString secret = *generate ? generateProxySecret() : answer->trimmed();
    if (secret == current)
        co_return;
    // Text of blanks alone is also empty by now and counts as a removal. An empty secret that was
    // empty before has already returned above, so there is no question when nothing would be
    // removed.
    if (secret.isEmpty()) {
        auto confirming = container.notifier(dialogNotifierProvider)
                              .showConfirmation(inbound.removeSecret(), inbound.removeSecretMsg());
        if (!co_await confirming)
            co_return;
    }
    auto storing = container.notifier(C::lanSharingPassword).update(secret);
    co_await storing;
}

ProxySecretTile::ProxySecretTile(platform::ProviderContainer& container, QWidget* parent)
    : PreferenceRow(Glyph::vpnKey, dialog_support::textsOf(container)->pages().settings().inbound().proxySecret(), parent)
    , container_(container) {
    setObjectName(u"proxySecret"_s);
    reveal_ = material::iconButton(Glyph::visibility, QString());
    reveal_->setObjectName(u"reveal"_s);
    addTrailing(reveal_);
    // Revealing changes only this tile's flag. No option changes, so no subscription fires and the
    // subtitle must be redrawn here with the stored secret.
    connect(reveal_, &QToolButton::clicked, this, [this] {
        revealed_ = !revealed_;
        show(container_.read(C::lanSharingPassword));
    });
    connect(this, &PreferenceRow::activated, this, [this] { platform::startDetached(editProxySecret(container_)); });
    // Comes after the button is made, because the first call of show() arrives at once and uses
    // it.
    keep(container.listen(C::lanSharingPassword, [this](const QString& secret) { show(secret); },
                          {.fireImmediately = true}));
}

// Sets the whole look from two inputs, the secret and revealed_, with three outcomes: a notice
// that none is set, the plain secret, or bullets. Every part is set again on each call, so nothing
// is left over from the previous outcome.
void ProxySecretTile::show(const QString& secret) {
    const auto t = dialog_support::textsOf(container_);
    const bool empty = secret.isEmpty();
    if (empty)
        setGlyph(settings_glyphs::lockOpen);
    else
        setGlyph(Glyph::vpnKey);
    reveal_->setVisible(!empty);
    reveal_->setIcon(AppIcons::icon(revealed_ ? Glyph::visibilityOff : Glyph::visibility));
    const QString tip = revealed_ ? t->dialogs().qrCode().hidePassword() : t->dialogs().qrCode().showPassword();
    reveal_->setToolTip(tip);
    reveal_->setAccessibleName(tip);
    // Starts from the tile's own font each time, so the fixed-width font goes away again when the
    // secret is hidden or removed.
    QFont look = font();
    if (empty) {
        setSubtitleRole(QPalette::BrightText);
        setSubtitle(t->pages().settings().inbound().noSecret());
    } else if (revealed_) {
        setSubtitleRole(QPalette::PlaceholderText);
        look = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font brings its own size; the tile's size is put back so that
        // revealing does not make the text jump.
        look.setPointSizeF(font().pointSizeF());
        look.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        setSubtitle(secret);
    } else {
        setSubtitleRole(QPalette::PlaceholderText);
        setSubtitle(QString::fromUtf16(bullets));
    }
    subtitleLabel()->setFont(look);
}

InboundOptionsPage::InboundOptionsPage(platform::ProviderContainer& container, std::optional<QString> row,
                                       QWidget* parent)
    : OptionPage(container, u"inboundOptionsPage"_s, parent) {
    // The rows must exist before one of them can be looked up by its object name and revealed.
    buildPage();
    if (row)
        revealRow(*row);
}

void InboundOptionsPage::build() {
    auto& container = container_;
    const auto t = texts();
    const auto& inbound = t->pages().settings().inbound();
    setTitle(inbound.title());
    // The release kind narrows the service modes offered and decides whether the redirect port row
    // exists.
    const Release release = readRelease();

    column()->addWidget(choicePreferenceRow<ServiceMode, QString>(
        container, C::serviceMode,
        {.title = inbound.serviceMode(), .glyph = Glyph::tune, .choices = serviceModeChoices(release),
         .presenter = [t](const ServiceMode& mode) { return present(mode, *t); }},
        content()));
    column()->addWidget(
        switchPreferenceRow(container, C::strictRoute, settings_glyphs::merge, inbound.strictRoute(), content()));
    column()->addWidget(choicePreferenceRow<TunImplementation, QString>(
        container, C::tunImplementation,
        {.title = inbound.tunImplementation(), .glyph = settings_glyphs::ring,
         .choices = {TunImplementation::sing15, TunImplementation::mixed, TunImplementation::system,
                     TunImplementation::gvisor},
         .presenter = [t](const TunImplementation& value) { return present(value, *t); }},
        content()));

    addGroupHeader(inbound.localProxy());
    // The validator reads the LAN port at the time of the check, not when the page is built. If
    // that port is changed to 5000 while the page is open, 5000 is the number compared from then
    // on. The LAN port row does the same against this port.
    auto* mixedPort = valuePreferenceRow<qint64>(
        container, C::mixedPort,
        portSpec(inbound.mixedPort(), Glyph::hub,
                 [&container](const QString& text) {
                     return settings_rows::isPortOtherThan(text, container.read(C::lanSharingPort));
                 }),
        content());
    // The port and its on/off state are separate options, so the number stays stored while the
    // port is switched off.
    mixedPort->addTrailing(new SwitchPreferenceWidget(container, C::enableMixedPort));
    column()->addWidget(mixedPort);
    auto* inVpn = switchPreferenceRow(container, C::localProxyInVpn, Glyph::vpnLock, inbound.localProxyInVpn(), content());
    inVpn->setSubtitle(inbound.localProxyInVpnHint());
    column()->addWidget(inVpn);
    auto* auth = switchPreferenceRow(container, C::localProxyAuth, settings_glyphs::password, inbound.localProxyAuth(),
                                     content());
    column()->addWidget(auth);
    auto* localSecret = new ProxySecretTile(container, content());
    // Replaces the name the tile gave itself, since two such tiles on one page need different
    // names to be found by.
    localSecret->setObjectName(u"localProxySecret"_s);
    column()->addWidget(localSecret);

    addGroupHeader(inbound.lanGroup());
    column()->addWidget(lanSharingPreferenceRow(container, content()));
    column()->addWidget(valuePreferenceRow<qint64>(
        container, C::lanSharingPort,
        portSpec(inbound.lanSharingPort(), Glyph::lan,
                 [&container](const QString& text) {
                     return settings_rows::isPortOtherThan(text, container.read(C::mixedPort));
                 }),
        content()));
    auto* lanSecret = new ProxySecretTile(container, content());
    lanSecret->setObjectName(u"lanSharingSecret"_s);
    column()->addWidget(lanSecret);

    addGroupHeader(inbound.otherPorts());
    // Stays null where the row is left out, and refresh tests for that before setting its
    // subtitle.
    PreferenceRow* redirect = nullptr;
    if (release != Release::appStore) {
        redirect = valuePreferenceRow<qint64>(
            container, C::redirectPort, portSpec(inbound.redirectPort(), Glyph::hub, isPort), content());
        redirect->addTrailing(new SwitchPreferenceWidget(container, C::enableRedirectPort));
        column()->addWidget(redirect);
    }
    auto* direct = valuePreferenceRow<qint64>(container, C::directPort,
                                              portSpec(inbound.directPort(), Glyph::hub, isPort), content());
    direct->addTrailing(new SwitchPreferenceWidget(container, C::enableDirectPort));
    column()->addWidget(direct);

    // The subtitles that depend on several options follow any of them.
    auto refresh = [this, t, mixedPort, redirect, direct, auth, localSecret] {
        // Reads all options afresh instead of taking the changed value, so one function serves
        // every subscription whatever its type.
        const ServiceMode mode = container_.read(C::serviceMode);
        const bool shared = container_.read(C::allowConnectionFromLan);
        mixedPort->setSubtitle(settings_rows::localPortSubtitle(*t, container_.read(C::mixedPort), mode,
                                                                container_.read(C::localProxyInVpn)));
        if (redirect)
            redirect->setSubtitle(settings_rows::sharedPortSubtitle(*t, container_.read(C::redirectPort), mode, shared));
        direct->setSubtitle(settings_rows::sharedPortSubtitle(*t, container_.read(C::directPort), mode, shared));
        const auto& texts = t->pages().settings().inbound();
        // In system proxy mode the hint gets a second line; in the other modes it is the plain
        // hint.
        auth->setSubtitle(mode == ServiceMode::systemProxy ? texts.localProxyAuthHint() + u'\n' + texts.notAsSystemProxy()
                                                           : texts.localProxyAuthHint());
        // The local proxy's secret row is shown only while authentication is on. The tile in the
        // LAN group is not affected.
        localSecret->setVisible(container_.read(C::localProxyAuth));
    };
    // An option read in refresh needs a subscription here, or its subtitle would go stale.
    keep(container.listen(C::serviceMode, [refresh](ServiceMode) { refresh(); }));
    keep(container.listen(C::allowConnectionFromLan, [refresh](bool) { refresh(); }));
    keep(container.listen(C::localProxyInVpn, [refresh](bool) { refresh(); }));
    keep(container.listen(C::localProxyAuth, [refresh](bool) { refresh(); }));
    keep(container.listen(C::mixedPort, [refresh](qint64) { refresh(); }));
    keep(container.listen(C::redirectPort, [refresh](qint64) { refresh(); }));
    keep(container.listen(C::directPort, [refresh](qint64) { refresh(); }));
    // None of the subscriptions above fires at once, so the first subtitles are set here.
    refresh();
}
