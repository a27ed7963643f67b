/*
 * Shows the active profile's name and last update, with buttons to paste an access link and to
 * refresh a remote profile. A listener on the active profile drives the subtitle and the refresh
 * button's visibility, and then picks which profile's update state to follow. That second listener
 * switches the button between its normal icon and a turning ring. The animation belongs to the
 * tile; the ring icon just reads its current value whenever it is painted. The buttons start
 * detached tasks, and their results come back through the listeners.
 */
#include "features/settings/widget/access_link_tile.h"

#include "async/detached.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "features/profile/notifier/profile_notifier.h"
#include "features/settings/widget/preference_rows.h"
#include "features/settings/widget/settings_glyphs.h"
#include "gen/translations.h"
#include "plugins/clipboard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int ringTurnMs = 1000;

QCoro::Task<void> pasteAccessLink(platform::ProviderContainer& container) {
    auto reading = container.read(platform::clipboardProvider)->text();
    const auto text = co_await reading;
    // A clipboard without text is passed on as an empty string, so the notifier is called in that
    // case too.
    auto adding = container.notifier(addProfileNotifierProvider).addClipboard(text.value_or(QString()));
    co_await adding;
}

// The button's icon while the update runs: an arc of a ring (stroke 2) in the primary colour of the theme in force,
// turned by the tile's animation.
class ProgressRingIcon final : public QIconEngine {
public:
    // The QPointer turns null when the animation is destroyed, so an icon copy that outlives the
    // tile paints a still ring at phase 0 instead of reading freed memory.
    explicit ProgressRingIcon(QPointer<QVariantAnimation> turn)
        : turn_(std::move(turn)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const double phase = turn_ ? turn_->currentValue().toDouble() : 0;
        const double side = std::min(rect.width(), rect.height());
        // The pen is centred on the outline, so a stroke of 2 reaches 1 beyond it. The inset of 1
        // keeps it inside the square: a 24 by 24 rect gives a ring at offset 1 with side 22.
        const QRectF ring(rect.x() + (rect.width() - side) / 2 + 1, rect.y() + (rect.height() - side) / 2 + 1,
                          side - 2, side - 2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(currentScheme(QApplication::palette()).primary, 2, Qt::SolidLine, Qt::RoundCap));
        painter->setBrush(Qt::NoBrush);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise when positive, so the
        // negated phase turns the ring clockwise. Phase 0.25 starts at -1440, which is -90
        // degrees; the span of 4320 covers 270 degrees and leaves a gap of 90.
        painter->drawArc(ring, static_cast<int>(-phase * 360 * 16), 270 * 16);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap picture(size);
        // A new QPixmap has undefined contents, so it is cleared before the arc is drawn over it.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return picture;
    }
    QIconEngine* clone() const override { return new ProgressRingIcon(turn_); }

private:
    QPointer<QVariantAnimation> turn_;
};

} // namespace

AccessLinkTile::AccessLinkTile(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(u"accessLinkTile"_s);
    const auto t = dialog_support::textsOf(container);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);
    row_ = new PreferenceRow(Glyph::vpnKey, t->pages().home().accessLink(), this);
    row_->setObjectName(u"accessLink"_s);
    // The row serves as a label here: it takes no keyboard focus and shows the plain arrow cursor,
    // leaving the buttons below as the controls.
    row_->setFocusPolicy(Qt::NoFocus);
    row_->setCursor(Qt::ArrowCursor);
    layout->addWidget(row_);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(56, 0, 16, 0);
    buttons->setSpacing(8);
    auto* paste = material::button(t->pages().home().paste(), material::Kind::outlined, Glyph::contentPaste, this);
    paste->setObjectName(u"paste"_s);
    connect(paste, &QPushButton::clicked, this, [this] { platform::startDetached(pasteAccessLink(container_)); });
    buttons->addWidget(paste);
    refresh_ = material::button(t->pages().home().refresh(), material::Kind::outlined, settings_glyphs::sync, this);
    refresh_->setObjectName(u"refresh"_s);
    refresh_->hide();
    // The profile is read at the click, not captured, so the update goes to whichever one is
    // active then. The checks cover a state without a value, an empty optional and a profile that
    // is not remote; a running update makes the click do nothing.
    connect(refresh_, &QPushButton::clicked, this, [this] {
        const auto active = container_.read(activeProfileProvider);
        const auto* profile = active.valueOrNull();
        const RemoteProfileEntity* remote = profile && *profile ? (*profile)->remote() : nullptr;
        if (!remote || updating_)
            return;
        platform::startDetached(container_.notifier(updateProfileNotifierProvider(remote->id)).updateProfile(*remote));
    });
    buttons->addWidget(refresh_);
    buttons->addStretch();
    layout->addLayout(buttons);

    ring_.setStartValue(0.0);
    ring_.setEndValue(1.0);
    ring_.setDuration(ringTurnMs);
    // A loop count of -1 repeats until stop() is called. Each step requests a repaint of the
    // button, and that repaint picks up the new phase.
    ring_.setLoopCount(-1);
    connect(&ring_, &QVariantAnimation::valueChanged, refresh_, qOverload<>(&QWidget::update));

    // This comes last because firing immediately runs showProfile() inside the constructor, which
    // already uses the row, the refresh button and the ring. A state without a value is shown like
    // having no profile.
    activeProfile_ = container.listen(
        activeProfileProvider,
        [this](const platform::AsyncValue<std::optional<ProfileEntity>>& state) {
            const auto* profile = state.valueOrNull();
            showProfile(profile ? *profile : std::nullopt);
        },
        {.fireImmediately = true});
}

void AccessLinkTile::showProfile(const std::optional<ProfileEntity>& profile) {
    const auto t = dialog_support::textsOf(container_);
    if (!profile) {
        row_->setSubtitle(t->pages().home().noAccessLink());
    } else {
        const QLocale locale;
        const QDateTime when = profile->lastUpdate().toLocalTime();
        row_->setSubtitle(profile->name() + u" · "_s + locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
                          locale.toString(when.time(), QLocale::ShortFormat));
    }
    const bool remote = profile && profile->isRemote();
    refresh_->setVisible(remote);
    // A missing or local profile passes an empty id, which ends the following of updates.
    followUpdates(remote ? profile->id() : QString());
}

void AccessLinkTile::followUpdates(const QString& profileId) {
    // The active profile may be reported again with the same id, for example with a new update
    // time; the running subscription is then kept.
    if (profileId == followedId_)
        return;
    followedId_ = profileId;
    update_ = {};
    if (profileId.isEmpty()) {
        // With no subscription left, nothing would report the end of an update, so the ring is
        // stopped and the button restored here.
        showUpdating(false);
        return;
    }
    // Firing immediately brings the button in line with the newly followed profile at once, even
    // when its update was already running before the switch.
    update_ = container_.listen(
        updateProfileNotifierProvider(profileId), [this](const UpdateProfileState& state) { showUpdating(state.isLoading()); },
        {.fireImmediately = true});
}

// Repeated reports of the same state return early, so the icon is replaced only on a real change.
// The flag also guards the click handler against starting a second update.
void AccessLinkTile::showUpdating(bool updating) {
    if (updating == updating_)
        return;
    updating_ = updating;
    refresh_->setEnabled(!updating);
    // QIcon takes ownership of the engine, so replacing the icon releases it; the animation it
    // points to stays with the tile.
    refresh_->setIcon(updating ? QIcon(new ProgressRingIcon(&ring_)) : AppIcons::icon(settings_glyphs::sync, IconRole::primary));
    if (updating)
        ring_.start();
    else
        ring_.stop();
}
