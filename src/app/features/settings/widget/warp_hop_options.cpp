/*
 * Builds the option rows of one hop from a bundle of preference providers, adding an optional row
 * or section only where the bundle has the providers it needs. Listeners on the tunnel and, if
 * present, the endpoint then call refresh(), which reads both values again and asks the visibility
 * rules what to show. Rows are hidden rather than destroyed, so switching back just shows them
 * again. shapeOf() turns the bundle's pointers into the flags those rules take.
 */
#include "features/settings/widget/warp_hop_options.h"

#include "core/router/dialog/widgets/dialog_support.h"
#include "features/settings/widget/chain_glyphs.h"
#include "features/settings/widget/preference_rows.h"
#include "features/settings/widget/warp_tuning_sections.h"
#include "gen/translations.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace wo = warp_options;

// The container and the bundle are kept by reference and read at each refresh, so both must
// outlive this widget. The tunnel, licenseKey and mtu providers are dereferenced without a test,
// so a bundle must have them.
WarpHopOptions::WarpHopOptions(platform::ProviderContainer& container, const WarpHopPreferences& bundle, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , bundle_(bundle) {
    setObjectName(bundle.isExtraSecurity ? u"extraSecurityWarpOptions"_s : u"unblockerWarpOptions"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto t = dialog_support::textsOf(container);
    const auto& texts = t->pages().settings().chain().warp();
    // Presenters outlive this constructor, so they fetch the texts each time they run instead of
    // holding the ones read here. The row titles are read once.
    auto textsNow = [&container] { return dialog_support::textsOf(container); };

    column->addWidget(choicePreferenceRow<WarpTunnel, QString>(
        container, *bundle.tunnel,
        {.title = texts.tunnel(),
         .glyph = Glyph::cable,
         .choices = {WarpTunnel::auto_, WarpTunnel::wireguard, WarpTunnel::amneziaWg, WarpTunnel::masque},
         .presenter = [textsNow](const WarpTunnel& value) { return present(value, *textsNow()); }},
        this));

    column->addWidget(valuePreferenceRow<QString>(
        container, *bundle.licenseKey,
        {.title = texts.licenseKey(),
         .glyph = chain_glyphs::key,
         .display = [textsNow](const QString& key) -> std::optional<QString> { return wo::maskedSecret(key, *textsNow()); }},
        this));

    if (bundle.endpoint) {
        endpoint_ = choicePreferenceRow<WarpEndpointSource, QString>(
            container, *bundle.endpoint,
            {.title = texts.endpoint(),
             .glyph = Glyph::travelExplore,
             .choices = {WarpEndpointSource::profile, WarpEndpointSource::scan, WarpEndpointSource::custom},
             .presenter = [textsNow](const WarpEndpointSource& value) { return present(value, *textsNow()); }},
            this);
        column->addWidget(endpoint_);
    }
    // Address and port come as a pair: a bundle with just one of them, or without an endpoint to
    // choose a custom server, gets neither row and both pointers stay null.
    if (bundle.endpoint && bundle.cleanIp && bundle.port) {
        address_ = valuePreferenceRow<QString>(
            container, *bundle.cleanIp,
            {.title = texts.customServer(),
             .glyph = chain_glyphs::server,
             .display = [textsNow](const QString& value) -> std::optional<QString> {
                 return value.isEmpty() ? textsNow()->common().notSet() : value;
             }},
            this);
        column->addWidget(address_);
        port_ = valuePreferenceRow<qint64>(
            container, *bundle.port,
            {.title = texts.port(),
             .glyph = Glyph::hub,
             .display = [textsNow](const qint64& value) -> std::optional<QString> {
                 return wo::autoOrNumber(value, *textsNow());
             },
             .parser = [](const QString& text) { return wo::parsePort(text); },
             .digitsOnly = true},
            this);
        column->addWidget(port_);
    }
    column->addWidget(valuePreferenceRow<qint64>(
        container, *bundle.mtu,
        {.title = texts.mtu(),
         .glyph = chain_glyphs::ruler,
         .display = [textsNow](const qint64& value) -> std::optional<QString> {
             return wo::autoOrNumber(value, *textsNow());
         },
         .parser = [](const QString& text) { return wo::parseMtu(text); },
         .digitsOnly = true},
        this));

    // Scanner tuning is tied to the endpoint choice, so a bundle without an endpoint gets no
    // scanner section.
    if (bundle.scanner && bundle.endpoint)
        column->addWidget(scanner_ = warp_sections::scannerSection(container, bundle, this));
    // noiseSection() dereferences all four providers, so one missing provider leaves out the whole
    // section.
    if (bundle.noise && bundle.noiseMode && bundle.noiseSize && bundle.noiseDelay)
        column->addWidget(noise_ = warp_sections::noiseSection(container, bundle, this));
    if (bundle.masque)
        column->addWidget(masque_ = warp_sections::masqueSection(container, bundle, this));
    if (bundle.awg)
        column->addWidget(awg_ = warp_sections::awgSection(container, bundle, this));

    // The listeners pass values of different types. The generic lambda takes them all and ignores
    // them, because refresh() reads both providers itself.
    const auto onChange = [this](const auto&...) { refresh(); };
    subscriptions_.push_back(container.listen(*bundle.tunnel, onChange));
    if (bundle.endpoint)
        subscriptions_.push_back(container.listen(*bundle.endpoint, onChange));
    // The listeners above are not asked to fire at once, so this call sets the first visibility.
    refresh();
}

wo::BundleShape WarpHopOptions::shapeOf(const WarpHopPreferences& bundle) {
    return {.endpoint = bundle.endpoint != nullptr,
            .address = bundle.cleanIp != nullptr && bundle.port != nullptr,
            .scanner = bundle.scanner != nullptr,
            .noise = bundle.noise && bundle.noiseMode && bundle.noiseSize && bundle.noiseDelay,
            .masque = bundle.masque != nullptr,
            .awg = bundle.awg != nullptr};
}

void WarpHopOptions::refresh() {
    // Without an endpoint provider the rules still need a value, so scan is passed, while the
    // shape tells them that the endpoint is absent.
    const auto endpoint = bundle_.endpoint ? container_.read(*bundle_.endpoint) : WarpEndpointSource::scan;
    shown_ = wo::visibility(shapeOf(bundle_), container_.read(*bundle_.tunnel), endpoint);
    // Rows the bundle did not call for are still null and are skipped. Hiding a visible section
    // also collapses it, through its own hideEvent().
    const auto show = [](QWidget* view, bool visible) {
        if (view)
            view->setVisible(visible);
    };
    show(address_, shown_.addressAndPort);
    show(port_, shown_.addressAndPort);
    show(scanner_, shown_.scanner);
    show(noise_, shown_.noise);
    show(masque_, shown_.masque);
    show(awg_, shown_.awg);
}
