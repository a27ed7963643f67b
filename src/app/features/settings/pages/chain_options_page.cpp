/*
 * Shows the proxy chain as a column of timeline levels and puts the settings of the two optional
 * hops under their own levels. The page builds the levels once from top to bottom, while
 * ChainHopRows listens to the chain status and its hop's mode and swaps its single child widget
 * when either changes. The main profile's name comes from the active profile provider, is kept
 * whole in mainProfileText_ and is cut to the label's width again on each resize of the label.
 */
#include "features/settings/pages/chain_options_page.h"

#include "core/router/dialog/widgets/dialog_support.h"
#include "features/chain/model/chain_timeline_level.h"
#include "features/chain/widget/chain_timeline.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"
#include "features/settings/model/warp_options_logic.h"
#include "features/settings/widget/preference_rows.h"
#include "features/settings/widget/warp_hop_options.h"
#include "gen/translations.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using C = ConfigOptions;

namespace {

// Casts the indexes of the enum's name table back to values, so PsiphonRegion must count up from
// zero without gaps and have one name for each value. A new region with its name then appears in
// the choices without a change here.
QList<PsiphonRegion> allRegions() {
    QList<PsiphonRegion> out;
    for (std::size_t i = 0; i < EnumNames<PsiphonRegion>::names.size(); ++i)
        out << static_cast<PsiphonRegion>(i);
    return out;
}

} // namespace

// --- ChainHopRows ---

ChainHopRows::ChainHopRows(platform::ProviderContainer& container, ChainType hop, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , hop_(hop) {
    setObjectName(hop == ChainType::extraSecurity ? u"extraSecurityRows"_s : u"unblockerRows"_s);
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // Takes any arguments because the two providers below report different value types, and
    // rebuild() reads the current values itself.
    const auto onChange = [this](const auto&...) { rebuild(); };
    subscriptions_.push_back(container.listen(C::chainStatus, onChange));
    subscriptions_.push_back(
        container.listen(hop == ChainType::extraSecurity ? C::extraSecurityMode : C::unblockerMode, onChange));
    // The subscriptions do not fire at once, so the first rows have to be built by hand.
    rebuild();
}

void ChainHopRows::rebuild() {
    // Deleting the widget also takes it out of the layout. The pointer is cleared because a hop
    // that is off returns early below, and the next rebuild would otherwise delete the same widget
    // twice.
    delete current_;
    current_ = nullptr;
    const bool on = isEnable(hop_, container_.read(C::chainStatus));
    // With the hop off the whole widget is hidden, so it takes no room under its level.
    setVisible(on);
    if (!on)
        return;
    const bool extra = hop_ == ChainType::extraSecurity;
    const ChainMode mode = container_.read(extra ? C::extraSecurityMode : C::unblockerMode);
    if (mode == ChainMode::warp) {
        current_ = new WarpHopOptions(container_, extra ? C::extraSecurityWarp() : C::unblockerWarp(), this);
        rows_->addWidget(current_);
        return;
    }
    current_ = new QWidget(this);
    auto* column = new QVBoxLayout(current_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto t = dialog_support::textsOf(container_);
    // Fetches the texts when a row asks for them instead of holding those of the build. It
    // captures the container and not this, so it does not depend on the hop widget.
    auto textsNow = [&container = container_] { return dialog_support::textsOf(container); };
    column->addWidget(choicePreferenceRow<PsiphonRegion, QString>(
        container_, extra ? C::extraSecurityPsiphonRegion : C::unblockerPsiphonRegion,
        {.title = t->pages().settings().chain().psiphon().selectServerRegion(),
         .glyph = Glyph::place,
         .choices = allRegions(),
         .presenter = [textsNow](const PsiphonRegion& region) { return present(region, *textsNow()); },
         .showFlag = true},
        current_));
    // The pairing ID is a secret: the row tells only whether one is set; the editor shows it in full.
    column->addWidget(valuePreferenceRow<QString>(
        container_, extra ? C::extraSecurityPsiphonConduitPairingId : C::unblockerPsiphonConduitPairingId,
        {.title = t->pages().settings().chain().profile().conduitPairingId(),
         .glyph = Glyph::link,
         .display = [textsNow](const QString& id) -> std::optional<QString> {
             return warp_options::maskedSecret(id, *textsNow());
         }},
        current_));
    rows_->addWidget(current_);
}

// --- ChainOptionsPage ---

ChainOptionsPage::ChainOptionsPage(platform::ProviderContainer& container, QWidget* parent)
    : OptionPage(container, u"chainOptionsPage"_s, parent) {
    // The base constructor could not do this: a virtual build() called from there would not reach
    // this class yet.
    buildPage();
}

void ChainOptionsPage::build() {
    auto& container = container_;
    const auto t = texts();
    setTitle(t->pages().settings().chain().title());
    column()->setContentsMargins(8, 8, 0, 24);
    column()->addWidget(new ChainTimeline(container, ChainTimelineLevel::app, {}, content()));
    column()->addWidget(new ChainTimeline(container, ChainTimelineLevel::extraSecurity,
                                          {new ChainHopRows(container, ChainType::extraSecurity)}, content()));
    // The label has to exist before the profile subscription below, which fires at once and writes
    // to it.
    mainProfile_ = new QLabel;
    mainProfile_->setObjectName(u"mainProfileName"_s);
    mainProfile_->setTextFormat(Qt::PlainText);
    mainProfile_->setContentsMargins(16, 10, 16, 10);
    mainProfile_->setMinimumWidth(0);
    // The label's text must not drive its width. Otherwise the name would widen the level, or an
    // already cut name would keep it narrow, and the eliding would work on its own result.
    mainProfile_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    mainProfile_->installEventFilter(this);
    column()->addWidget(new ChainTimeline(container, ChainTimelineLevel::mainProfile, {mainProfile_}, content()));
    column()->addWidget(new ChainTimeline(container, ChainTimelineLevel::unblocker,
                                          {new ChainHopRows(container, ChainType::unblocker)}, content()));
    column()->addWidget(new ChainTimeline(container, ChainTimelineLevel::filtering, {}, content()));

    keep(container.listen(
        activeProfileProvider,
        [this](const platform::AsyncValue<std::optional<ProfileEntity>>& active) {
            // There are two ways to have no name: the provider holds no value yet or failed, or it
            // holds an empty optional. Both show the "not set" text.
            const auto* profile = active.hasValue() ? &active.value() : nullptr;
            const QString name = profile && *profile ? (*profile)->name() : texts()->common().notSet();
            mainProfile_->setToolTip(name);
            mainProfileText_ = name;
            elideMainProfile();
        },
        {.fireImmediately = true}));
}

void ChainOptionsPage::elideMainProfile() {
    // One line, cut with an ellipsis when the level is narrower than the name.
    const int room = mainProfile_->width() - mainProfile_->contentsMargins().left() -
                     mainProfile_->contentsMargins().right();
    // A label 200 wide with side margins of 16 leaves 168 for the name. Before the layout has run
    // the room can be tiny or negative, and then 40 is used.
    mainProfile_->setText(mainProfile_->fontMetrics().elidedText(mainProfileText_, Qt::ElideRight, qMax(room, 40)));
}

// The label is only watched: the event still goes on to the base class, so the label handles its
// resize as usual.
bool ChainOptionsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainProfile_ && event->type() == QEvent::Resize)
        elideMainProfile();
    return OptionPage::eventFilter(watched, event);
}
