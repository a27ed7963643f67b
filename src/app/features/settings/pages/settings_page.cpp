/*
 * Builds the root settings page: an options menu in the bar, then a column holding the access-link
 * tile and rows that lead to the sub-pages by route name. The constructor starts the build, and
 * build() creates the rows in display order, so the order of the addWidget calls is the order on
 * screen. Work started from the menu runs as detached tasks on notifiers read from the container,
 * so the handlers return at once. Import differs from export and reset in passing through a
 * confirmation dialog first. The VPN reset row depends on flags read from the core service once,
 * while the page is built.
 */
#include "features/settings/pages/settings_page.h"

#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/theme/widget/material_controls.h"
#include "features/settings/notifier/config_option/config_option_notifier.h"
#include "features/settings/notifier/reset_tunnel/reset_tunnel_notifier.h"
#include "features/settings/widget/access_link_tile.h"
#include "features/settings/widget/preference_rows.h"
#include "features/settings/widget/settings_glyphs.h"
#include "gen/translations.h"
#include "korvanecore/core_interface/core_interface_macos.h"
#include "korvanecore/korvane_core_service.h"
#include "korvanecore/korvane_core_service_provider.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Import asks first; only a confirmed dialog goes on.
QCoro::Task<void> importOptions(platform::ProviderContainer& container, std::shared_ptr<const Translations> t,
                                bool fromFile) {
    // The texts come in as a shared_ptr by value, so the coroutine frame owns a share of them
    // while the dialog is open. The container is a reference and has to outlive the whole task.
    auto asking = container.notifier(dialogNotifierProvider)
                      .showConfirmation(t->common().msg().import_().confirm(),
                                        t->dialogs().confirmation().settings().import_().msg());
    // A false answer ends the coroutine here, before the options notifier is even read, so
    // declining leaves the options untouched.
    if (!co_await asking)
        co_return;
    auto& options = container.notifier(configOptionNotifierProvider);
    if (fromFile) {
        auto importing = options.importFromJsonFile();
        co_await importing;
    } else {
        auto importing = options.importFromClipboard();
        co_await importing;
    }
}

// Returns {available, tunnelService} in the order showsResetTunnel() takes them. A null service, a
// core interface of another type and an exception all end in {false, false}, for which
// showsResetTunnel() is false.
std::pair<bool, bool> hostVpnFlags(platform::ProviderContainer& container) {
    try {
        const auto service = container.read(korvaneCoreServiceProvider);
        // The pointer form of dynamic_cast yields null on a type mismatch instead of throwing, and
        // the conditional keeps a null service from being dereferenced.
        if (auto* host = service ? dynamic_cast<CoreInterfaceMacOS*>(&service->coreInterface()) : nullptr)
            return {host->available(), host->tunnelService()};
    } catch (...) {
        // No core service in this run: no reset row.
    }
    return {false, false};
}

} // namespace

// The build is started from this body because build() is a virtual override: while the OptionPage
// constructor runs, a virtual call would not yet reach this class.
SettingsPage::SettingsPage(platform::ProviderContainer& container, QWidget* parent)
    : OptionPage(container, u"settingsPage"_s, parent) {
    buildPage();
}

void SettingsPage::build() {
    auto& container = container_;
    const auto t = texts();
    const auto& settings = t->pages().settings();
    setTitle(settings.title());

    auto* more = material::iconButton(Glyph::moreVert, t->common().showMore(), this);
    menu_ = new QMenu(more);
    menu_->setObjectName(u"optionsMenu"_s);
    auto* imports = menu_->addMenu(t->common().import_());
    // The action uses this page as its context object, so the connection goes away with the page.
    // A task already started holds no pointer to the page, just the container reference and its
    // own share of the texts.
    imports->addAction(settings.options().import_().clipboard(), this,
                       [this, t] { platform::startDetached(importOptions(container_, t, false)); });
    imports->addAction(settings.options().import_().file(), this,
                       [this, t] { platform::startDetached(importOptions(container_, t, true)); });
    auto* exports = menu_->addMenu(t->common().export_());
    // The first flag picks the target and the second is passed on as excludePrivate:
    // exporting(true, true) calls exportJsonFile(true), exporting(false, false) calls
    // exportJsonClipboard(false). The actions below capture this closure by copy, which they need
    // because the local is gone once build() returns.
    auto exporting = [this](bool toFile, bool excludePrivate) {
        auto& options = container_.notifier(configOptionNotifierProvider);
        if (toFile)
            platform::startDetached(options.exportJsonFile(excludePrivate));
        else
            platform::startDetached(options.exportJsonClipboard(excludePrivate));
    };
    exports->addAction(settings.options().export_().anonymousToClipboard(), this, [=] { exporting(false, true); });
    exports->addAction(settings.options().export_().anonymousToFile(), this, [=] { exporting(true, true); });
    exports->addSeparator();
    exports->addAction(settings.options().export_().allToClipboard(), this, [=] { exporting(false, false); });
    exports->addAction(settings.options().export_().allToFile(), this, [=] { exporting(true, false); });
    menu_->addSeparator();
    // Unlike the imports, this starts the reset straight from the click, with no question asked on
    // this page.
    auto* reset = menu_->addAction(settings.options().reset(), this, [this] {
        platform::startDetached(container_.notifier(configOptionNotifierProvider).resetOption());
    });
    reset->setObjectName(u"resetOptions"_s);
    more->setObjectName(u"optionsMenuButton"_s);
    more->setMenu(menu_);
    // With InstantPopup a press opens the menu directly and the button triggers no action of its
    // own.
    more->setPopupMode(QToolButton::InstantPopup);
    actions()->addWidget(more);

    column()->addWidget(new AccessLinkTile(container_, content()));
    addDivider();
    column()->addWidget(new SettingsSection(container, settings_glyphs::layers, settings.general().title(),
                                            u"general"_s, content()));
    // The option pages; per-app routing and the chained hop stay reachable by their links only.
    column()->addWidget(new SettingsSection(container, Glyph::route, settings.routing().title(),
                                            u"routingOptions"_s, content()));
    column()->addWidget(
        new SettingsSection(container, Glyph::dns, settings.dns().title(), u"dnsOptions"_s, content()));
    column()->addWidget(
        new SettingsSection(container, Glyph::router, settings.inbound().title(), u"inboundOptions"_s, content()));
    column()->addWidget(
        new SettingsSection(container, Glyph::security, settings.tlsTricks().title(), u"tlsTricks"_s, content()));
    // Flags {true, false} add the row, while {true, true} and {false, false} leave it out. They
    // are evaluated once, so a later change in the service does not add or remove the row on a
    // page already built.
    if (const auto [available, tunnelService] = hostVpnFlags(container); showsResetTunnel(available, tunnelService)) {
        auto* resetTunnel = new PreferenceRow(settings_glyphs::autorenew, settings.resetTunnel(), content());
        resetTunnel->setObjectName(u"resetTunnel"_s);
        connect(resetTunnel, &PreferenceRow::activated, this, [this] {
            platform::startDetached(container_.notifier(resetTunnelNotifierProvider).run());
        });
        column()->addWidget(resetTunnel);
    }
    // By name: below 600 they lie under /settings, above they are branches of their own.
    column()->addWidget(
        new SettingsSection(container, Glyph::description, t->pages().logs().title(), u"logs"_s, content()));
    column()->addWidget(
        new SettingsSection(container, Glyph::info, t->pages().about().title(), u"about"_s, content()));
}

