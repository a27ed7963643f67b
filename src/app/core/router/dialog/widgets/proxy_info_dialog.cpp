/*
 * Shows the details of one outbound, keeps them current while open, and lets the user share it,
 * copy it to a new profile, pin it or change its Psiphon region. Most listeners lead to refresh,
 * which resolves input_ against the latest proxy data into shown_ and redraws from that; the
 * active profile listener only updates the pin row. Sharing and editing both obtain their text
 * from loadConfig. The actions run as coroutines that can outlast the dialog, so they copy what
 * they need and check a guarded pointer before touching it again.
 */
#include "core/router/dialog/widgets/proxy_info_dialog.h"

#include "async/detached.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "core/utils/json_reading_async.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/proxy/active/main_outbounds_notifier.h"
#include "features/proxy/keep_top/keep_top_notifier.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/model/outbound_rules.h"
#include "features/proxy/model/proxy_info.h"
#include "features/proxy/model/single_proxy_config.h"
#include "features/proxy/notifier/proxies_overview_notifier.h"
#include "features/proxy/widget/ip_country_flag.h"
#include "features/proxy/widget/outbound_info_widget.h"
#include "features/settings/data/config_options.h"
#include "features/settings/widget/preference_rows.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A rounded label filled with its colour at 14 %, with an optional status dot.
class ProxyInfoChip : public QWidget {
public:
    ProxyInfoChip(const QString& text, const QColor& color, bool dot, QWidget* parent)
        : QWidget(parent)
        , text_(text)
        , color_(color)
        , dot_(dot) {
        QFont small = font();
        small.setPixelSize(12);
        small.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        setFont(small);
        setAccessibleName(text);
        // Ten pixels of padding on each side, plus ten for the dot and its gap. A text 50 pixels
        // wide gives 70 without a dot and 80 with one. The font must be set up first, as its
        // letter spacing counts in the measured width.
        const int width = QFontMetrics(small).horizontalAdvance(text) + 20 + (dot ? 10 : 0);
        setFixedSize(width, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = color_;
        fill.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // x is the edge where the content begins, ten pixels in from the left, or from the right
        // in a right-to-left layout.
        double x = rtl ? width() - 10 : 10;
        if (dot_) {
            painter.setBrush(color_);
            // The dot is six pixels wide. In a chip 80 wide it covers 10 to 16 and the text starts
            // at 20; mirrored, it covers 64 to 70 and the text ends at 60.
            painter.drawEllipse(QRectF(rtl ? x - 6 : x, height() / 2.0 - 3, 6, 6));
            x += rtl ? -10 : 10;
        }
        painter.setPen(color_);
        const QRectF text = rtl ? QRectF(0, 0, x, height()) : QRectF(x, 0, width() - x, height());
        // The side is already chosen here, so AlignAbsolute stops Qt from mirroring the alignment
        // a second time.
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), text_);
    }

private:
    QString text_;
    QColor color_;
    bool dot_;
};

Logger dialogLogger() {
    return appLogger(u"ProxyInfoDialog"_s);
}

} // namespace

ProxyInfoDialog::ProxyInfoDialog(const ProxyInfoDialogArgs& args, platform::ProviderContainer& container,
                                 QWidget* parent)
    : QDialog(parent)
    , container_(container)
    , texts_(dialog_support::textsOf(container))
    , input_(args.outbound)
    , shown_(args.outbound) {
    setObjectName(u"proxyInfoDialog"_s);
    const auto& single = texts_->pages().proxies().single();
    // The frame gets an empty title because the name label in the content takes that role.
    DialogFrame frame(this, QString());

    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    flag_ = new IPCountryFlag(QString(), 48, 8, 0, std::nullopt, header);
    flag_->setFixedSize(48, 48);
    headerRow->addWidget(flag_, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    name_ = new QLabel(header);
    name_->setObjectName(u"proxyName"_s);
    name_->setWordWrap(true);
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    name_->setMaximumHeight(name_->fontMetrics().lineSpacing() * 3);
    QFont titleFont = name_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    name_->setFont(titleFont);
    titles->addWidget(name_);
    chips_ = new QHBoxLayout;
    chips_->setSpacing(6);
    titles->addLayout(chips_);
    headerRow->addLayout(titles, 1);

    auto* content = new QWidget;
    content->setMaximumWidth(440);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(header);
    body_ = new OutboundInfoWidget(container, content);
    column->addWidget(body_);
    psiphon_ = material::button(texts_->dialogs().proxyInfo().changeCountry(), material::Kind::tonal, Glyph::place,
                                content);
    psiphon_->setObjectName(u"psiphonRegion"_s);
    connect(psiphon_, &QPushButton::clicked, this, &ProxyInfoDialog::choosePsiphonRegion);
    column->addWidget(psiphon_);
    const auto& proxyInfo = texts_->dialogs().proxyInfo();
    keepLoaded_ = new PreferenceRow(Glyph::pushPin, proxyInfo.keepLoaded(), content);
    keepLoaded_->setObjectName(u"keepLoaded"_s);
    keepLoaded_->setSubtitle(proxyInfo.keepLoadedBody());
    pin_ = material::switchToggle(keepLoaded_);
    pin_->setObjectName(u"pinSwitch"_s);
    pin_->setAccessibleName(proxyInfo.keepLoaded());
    keepLoaded_->addTrailing(pin_);
    // clicked reports user actions only, so setting the switch from showPin does not start another
    // save.
    connect(pin_, &QCheckBox::clicked, this, [this](bool on) { setPinned(on); });
    connect(keepLoaded_, &PreferenceRow::activated, this, [this] {
        // The row can be activated while a change is being saved, so it follows the switch's
        // enabled state. It asks for the opposite of what the switch shows.
        if (pin_->isEnabled())
            setPinned(!pin_->isChecked());
    });
    column->addWidget(keepLoaded_);
    frame.addBody(content, true, 320, 440);

    edit_ = frame.addButton(single.edit(), material::Kind::text, u"edit"_s);
    edit_->setIcon(AppIcons::icon(Glyph::edit, IconRole::primary));
    connect(edit_, &QPushButton::clicked, this, [this] { platform::startDetached(edit()); });
    share_ = frame.addButton(single.share(), material::Kind::text, u"share"_s);
    share_->setIcon(AppIcons::icon(Glyph::share, IconRole::primary));
    connect(share_, &QPushButton::clicked, this, &ProxyInfoDialog::share);
    auto* close = frame.addButton(texts_->common().close(), material::Kind::text, u"close"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Takes any arguments, so one handler fits listeners of different value types. The delivered
    // values are ignored, as refresh reads the current ones itself.
    const auto follow = [this](const auto&...) { refresh(); };
    subscriptions_.push_back(container_.listen(proxiesOverviewNotifierProvider, follow));
    subscriptions_.push_back(container_.listen(mainOutboundsNotifierProvider, follow));
    subscriptions_.push_back(container_.listen(ConfigOptions::chainStatus, follow));
    subscriptions_.push_back(container_.listen(ConfigOptions::unblockerPsiphonRegion, follow));
    subscriptions_.push_back(container_.listen(ConfigOptions::extraSecurityPsiphonRegion, follow));
    subscriptions_.push_back(container_.listen(
        activeProfileProvider,
        [this](const platform::AsyncValue<std::optional<ProfileEntity>>& active) {
            const auto* value = active.valueOrNull();
            // A profile that is still loading or failed to load counts as none, which hides the
            // pin row.
            profile_ = value ? *value : std::nullopt;
            showPin();
        },
        {.fireImmediately = true}));
    // The listeners that use follow are not asked to fire at once, so the first full display is
    // made here.
    refresh();
}

ProxyInfoDialog::~ProxyInfoDialog() = default;

void ProxyInfoDialog::refresh() {
    const auto overview = container_.read(proxiesOverviewNotifierProvider);
    // While the overview has no value the group is null, and resolve then receives a null message.
    const ProxiesGroup group = overview.valueOrNull() ? *overview.valueOrNull() : nullptr;
    const auto main = container_.read(mainOutboundsNotifierProvider);
    // Resolving starts from input_, the outbound the dialog was opened with, and not from the
    // previous result, so one update does not build on another.
    shown_ = proxy_info::resolve(input_, group ? group->message() : nullptr, main.valueOrNull());
    showHeader();
    body_->setOutbound(shown_);
    // Sharing and editing depend on the same condition, since both need a config for this single
    // proxy.
    const bool canShare = proxy_info::canShare(shown_);
    share_->setVisible(canShare);
    edit_->setVisible(canShare);
    showPin();
    const auto status = container_.read(ConfigOptions::chainStatus);
    const bool psiphon = proxy_info::showsPsiphonRegion(status, container_.read(ConfigOptions::unblockerMode),
                                                        container_.read(ConfigOptions::extraSecurityMode),
                                                        main.valueOrNull(), shown_.tag());
    psiphon_->setVisible(psiphon);
    if (psiphon) {
        // Any status other than unblocker uses the extra security region. choosePsiphonRegion
        // makes the same choice, so the button changes the region it names.
        const auto region = status == ChainStatus::unblocker ? container_.read(ConfigOptions::unblockerPsiphonRegion)
                                                             : container_.read(ConfigOptions::extraSecurityPsiphonRegion);
        psiphon_->setText(texts_->dialogs().proxyInfo().changeCountry() + u" · "_s + present(region, *texts_));
    }
}

void ProxyInfoDialog::showPin() {
    // Pinning needs a proxy that can be shared and an active profile that keeps proxies on top.
    // The test of profile_ also makes the dereference below valid.
    const bool shown = proxy_info::canShare(shown_) && profile_ && KeepTopProfile::keepsTop(*profile_);
    keepLoaded_->setVisible(shown);
    if (!shown)
        return;
    // The switch shows the stored answer; while a change is saved it waits for it.
    const QSignalBlocker quiet(pin_);
    // Pins are kept by tag, so the switch is on when the profile's pinned tags contain the tag
    // shown now.
    pin_->setChecked(KeepTopProfile::keepTopPinned(*profile_).contains(QString::fromStdString(shown_.tag())));
    pin_->setEnabled(!pinBusy_);
}

void ProxyInfoDialog::setPinned(bool pinned) {
    // One change at a time: further requests are dropped until the running one ends.
    if (pinBusy_ || !profile_)
        return;
    pinBusy_ = true;
    pin_->setEnabled(false);
    // The lambda captures nothing on purpose: it is a temporary that is gone while the coroutine
    // may still be suspended, whereas parameters are kept in the coroutine's frame. Only the
    // container is held by reference, so it must outlive the task.
    platform::startDetached([](QPointer<ProxyInfoDialog> self, platform::ProviderContainer& container,
                               ProfileEntity profile, QString tag, bool on) -> QCoro::Task<void> {
        try {
            co_await container.notifier(keepTopNotifierProvider).setPinned(profile, tag, on);
        } catch (const std::exception& error) {
            // A failure is logged and does not end the coroutine, so the lines below still release
            // the switch and set it back to the stored state.
            dialogLogger().warning(u"pinning proxy ["_s + tag + u"] failed: "_s + QString::fromUtf8(error.what()));
        }
        // After the dialog has gone there is nothing to clear.
        if (!self)
            co_return;
        // Cleared before showPin, which enables the switch from this flag.
        self->pinBusy_ = false;
        self->showPin();
    }(this, container_, *profile_, QString::fromStdString(shown_.tag()), pinned));
}

void ProxyInfoDialog::showHeader() {
    const auto& ip = shown_.ipinfo();
    flag_->setCountry(QString::fromStdString(ip.country_code()),
                      ip.org().empty() ? std::nullopt : std::optional(QString::fromStdString(ip.org())));
    // The display name wins; the plain tag stands in when it is empty.
    name_->setText(QString::fromStdString(shown_.tag_display().empty() ? shown_.tag() : shown_.tag_display()));
    // takeAt hands over the item but does not delete its widget, so both are deleted here. The
    // trailing stretch is taken out too; its widget() is null, and deleting null does nothing.
    while (auto* item = chips_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ColorScheme scheme = currentScheme(palette());
    const bool dark = scheme.brightness == Brightness::dark;
    const QString type = OutboundInfoCard::typeWithoutStatus(shown_);
    // An outbound without a type gets the status chip alone.
    if (!type.isEmpty())
        chips_->addWidget(new ProxyInfoChip(type, scheme.onSurfaceVariant, false, this));
    const auto& status = texts_->pages().proxies().status();
    QString text;
    QColor color;
    switch (proxy_info::statusOf(shown_)) {
    case proxy_info::Status::connecting:
        text = status.connecting(), color = scheme.primary;
        break;
    case proxy_info::Status::registering:
        text = status.registering(), color = scheme.primary;
        break;
    case proxy_info::Status::searching:
        text = status.searching(), color = scheme.primary;
        break;
    case proxy_info::Status::reconnecting:
        text = status.reconnecting(), color = QColor::fromRgba(dark ? 0xFFFF9800 : 0xFFFF5722);
        break;
    case proxy_info::Status::failed:
        text = status.failed(), color = scheme.error;
        break;
    case proxy_info::Status::ready:
        text = status.ready(), color = QColor::fromRgba(dark ? 0xFF8BC34A : 0xFF388E3C);
        break;
    }
    auto* chip = new ProxyInfoChip(text, color, true, this);
    chip->setObjectName(u"statusChip"_s);
    chips_->addWidget(chip);
    // Keeps the chips together at the leading edge. The loop above removes it on the next call, so
    // stretches do not pile up.
    chips_->addStretch();
}

// Gets the config of a single proxy from the active profile, first from the stored raw text and
// then from the generated one, and throws when neither yields it. It uses no member of the dialog
// and takes info by value, so it can finish after the dialog has closed.
QCoro::Task<QString> ProxyInfoDialog::loadConfig(platform::ProviderContainer& container, kcore::OutboundInfo info) {
    auto activeFuture = container.future(activeProfileProvider);
    const std::optional<ProfileEntity> profile = co_await activeFuture;
    if (!profile)
        throw std::runtime_error("no active profile");
    auto repositoryFuture = container.future(profileRepositoryProvider);
    const std::shared_ptr<ProfileRepository> repository = co_await repositoryFuture;
    const QString tag = QString::fromStdString(info.tag());
    const QString host = QString::fromStdString(info.host());
    const int port = static_cast<int>(info.port());
    // A failure of either source counts as no content.
    auto reading = repository->getRawConfig(profile->id())();
    const auto raw = co_await reading;
    std::optional<QString> config;
    if (raw) {
        // The captures are copies because the reading may happen on another thread, depending on
        // the size of the text.
        auto cutting = readDocumentOffThreadWhenLarge(
            raw->size(), [tag, host, port, text = *raw] { return singleProxyConfig(tag, host, port, std::nullopt, text); });
        config = co_await cutting;
    }
    // Reached with no config when the raw text could not be read or when the proxy was not found
    // in it. Generating is skipped if the raw text was enough.
    if (!config) {
        auto generating = repository->generateConfig(profile->id())();
        const auto generated = co_await generating;
        if (generated) {
            auto cutting = readDocumentOffThreadWhenLarge(
                generated->size(), [tag, host, port, text = *generated] {
                    // The generated text goes in as the fourth argument, where the raw reading
                    // passes none and gives its text as the fifth.
                    return singleProxyConfig(tag, host, port, text);
                });
            config = co_await cutting;
        }
    }
    if (!config)
        throw std::runtime_error("proxy [" + tag.toStdString() + "] not found in the profile");
    co_return *config;
}

void ProxyInfoDialog::share() {
    const auto& single = texts_->pages().proxies().single();
    auto& container = container_;
    // A copy, because refresh may replace shown_ while the share dialog still uses this proxy. The
    // callback captures the copy and the container but not the dialog.
    const kcore::OutboundInfo info = shown_;
    platform::startDetached(container.notifier(dialogNotifierProvider)
                                .showShareProxy(single.shareTitle(), proxy_info::name(info), single.configHint(),
                                                [&container, info] { return loadConfig(container, info); }));
}

QCoro::Task<void> ProxyInfoDialog::edit() {
    // From the first co_await on, the dialog may have been destroyed. The locals below replace its
    // members for the rest of the coroutine, and self tells whether it still exists.
    QPointer<ProxyInfoDialog> self(this);
    auto& container = container_;
    // Holding the texts here keeps the reference taken from them below valid after the dialog is
    // gone.
    const auto texts = texts_;
    const kcore::OutboundInfo info = shown_;
    const QString name = proxy_info::name(info);
    const auto& single = texts->pages().proxies().single();
    auto asking = container.notifier(dialogNotifierProvider)
                      .showConfirmation(single.editTitle(), single.editMsg(name), Glyph::edit, single.editConfirm());
    // Declining the confirmation ends the action with nothing loaded or added.
    if (!co_await asking)
        co_return;
    QString id;
    try {
        auto loading = loadConfig(container, info);
        const QString config = co_await loading;
        auto repositoryFuture = container.future(profileRepositoryProvider);
        const std::shared_ptr<ProfileRepository> repository = co_await repositoryFuture;
        UserOverride override;
        override.name = name;
        auto adding = repository->addLocal(config, override)();
        const auto added = co_await adding;
        if (!added)
            throw std::runtime_error(added.error().toString().toStdString());
        id = *added;
    } catch (const std::exception& error) {
        dialogLogger().warning(u"copying proxy ["_s + QString::fromStdString(info.tag()) + u"] to a profile failed: "_s +
                               QString::fromUtf8(error.what()));
        container.read(inAppNotificationControllerProvider)->showErrorToast(single.failed());
        // On failure the dialog stays open, so the user can try again.
        co_return;
    }
    // Only closing depends on the dialog. The toast and the move to the new profile's page happen
    // even if it was closed in the meantime.
    if (self)
        self->accept();
    container.read(inAppNotificationControllerProvider)->showSuccessToast(single.savedAsProfile(name));
    platform::startDetached(container.read(appRouterNotifierProvider)->pushNamed(u"profileDetails"_s, {{u"id"_s, id}}));
}

void ProxyInfoDialog::choosePsiphonRegion() {
    const auto status = container_.read(ConfigOptions::chainStatus);
    // The option is picked at the click, so a change of the chain status while the picker is open
    // does not redirect the answer. The pointer stays in use after this method returns, so it must
    // refer to an option that lives on.
    const auto* option = status == ChainStatus::unblocker ? &ConfigOptions::unblockerPsiphonRegion
                                                          : &ConfigOptions::extraSecurityPsiphonRegion;
    platform::startDetached([](platform::ProviderContainer& container, std::shared_ptr<const Translations> texts,
                               const ConfigOptions::Option<PsiphonRegion, QString>* region) -> QCoro::Task<void> {
        QList<PsiphonRegion> regions;
        // Builds the list from positions, which requires the enumerators to run from 0 without
        // gaps, one for each entry of names.
        for (std::size_t i = 0; i < EnumNames<PsiphonRegion>::names.size(); ++i)
            regions << PsiphonRegion(i);
        const PsiphonRegion stored = container.read(*region);
        auto picking = container.notifier(dialogNotifierProvider)
                           .showSettingPicker<PsiphonRegion>(
                               texts->pages().settings().chain().psiphon().selectServerRegion(), regions, stored,
                               [texts](const PsiphonRegion& each) { return present(each, *texts); },
                               [&container, region] { platform::startDetached(container.notifier(*region).reset()); },
                               {}, true);
        const auto chosen = co_await picking;
        // Choosing the stored region writes nothing.
        if (chosen && *chosen != stored)
            co_await container.notifier(*region).update(*chosen);
    }(container_, texts_, option));
}
