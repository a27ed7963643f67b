/*
 * Paints the animated hop symbols and chooses which one a slot shows. An AmbientLoop supplies a
 * phase, the chain_icons functions turn it into positions and opacities, and paintEvent draws
 * them; when the loop is not moving, a fixed picture is drawn instead. ChainTypeIcon holds one
 * symbol at a time and replaces the whole child widget when the mode or the on state changes.
 */
#include "features/chain/widget/chain_icons.h"

#include "core/theme/app_icons.h"
#include "core/widget/ambient/ambient_loop.h"
#include "core/widget/painted_box.h"
#include "features/chain/model/chain_icon_geometry.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace {

// Seconds, and has to match the 6800 ms given to the loop: phase 0.5 becomes t = 3.4, when the
// door is fully open.
constexpr double doorPeriod = 6.8;
constexpr double pi = std::numbers::pi;

QColor faded(QColor color, double opacity) {
    // Scales the colour's own alpha instead of replacing it, so a half-transparent colour at
    // opacity 0.5 ends at a quarter.
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
    return color;
}

} // namespace

PassingDoor::PassingDoor(platform::ProviderContainer& container, double size, QColor color, bool moves, QWidget* parent)
    : QWidget(parent)
    , size_(size)
    , color_(std::move(color))
    , moves_(moves)
    , loop_(moves ? new AmbientLoop(container, std::chrono::milliseconds(6800), this) : nullptr) {
    // Rounded up so that a fractional size is not cut off; painting still scales by the exact
    // size_.
    setFixedSize(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PassingDoor::setColor(const QColor& color) {
    color_ = color;
    update();
}

bool PassingDoor::moving() const {
    // A door built with moves = false has no loop, so the null test has to come first.
    return loop_ && loop_->moving();
}

void PassingDoor::paintEvent(QPaintEvent*) {
    // The optional lets the scope last until the end of the function while skipping it for a door
    // without a loop.
    std::optional<AmbientLoop::PaintScope> measured;
    if (loop_)
        measured.emplace(*loop_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in the 24-unit grid; at size 20 one unit is about 0.83 pixels.
    painter.scale(size_ / 24.0, size_ / 24.0);
    const bool still = !moving();
    const double t = still ? 0 : loop_->phase() * doorPeriod;
    // The still door stands fully open at π/2, unlike the moving one at t = 0, which is closed.
    const double theta = (still ? 1.0 : chain_icons::doorOpening(t)) * pi / 2;
    QPen pen(color_, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(12, 2), QPointF(12, 7));
    painter.drawLine(QPointF(12, 17), QPointF(12, 22));
    // Two leaves of length 5, hinged at (12, 7) and (12, 17). At theta 0 their ends meet at (12,
    // 12); at π/2 they reach (17, 7) and (17, 17).
    painter.drawLine(QPointF(12, 7), QPointF(12 + 5 * std::sin(theta), 7 + 5 * std::cos(theta)));
    painter.drawLine(QPointF(12, 17), QPointF(12 + 5 * std::sin(theta), 17 - 5 * std::cos(theta)));
    painter.setPen(Qt::NoPen);
    for (size_t i = 0; i < 3; ++i) {
        const auto traveller = still ? chain_icons::Traveller{chain_icons::travellerBases[i], 1, 1}
                                     : chain_icons::travellersAt(t)[i];
        if (traveller.opacity <= 0)
            continue;
        painter.setBrush(faded(color_, traveller.opacity));
        // drawEllipse takes radii, hence the halves.
        painter.drawEllipse(traveller.centre(), traveller.width() / 2, traveller.height() / 2);
    }
}

OrbitShield::OrbitShield(platform::ProviderContainer& container, QColor shield, QColor orbit, QWidget* parent)
    : QWidget(parent)
    , shield_(std::move(shield))
    , orbit_(std::move(orbit))
    , loop_(new AmbientLoop(container, std::chrono::seconds(8), this)) {
    setFixedSize(22, 22);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool OrbitShield::moving() const {
    return loop_->moving();
}

void OrbitShield::paintEvent(QPaintEvent*) {
    const AmbientLoop::PaintScope measured(*loop_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(11, 11);
    const auto paintShield = [&] {
        // The adjustment leaves a 17 × 17 rectangle at (2, 2).
        AppIcons::icon(::Glyph::shield, shield_).paint(&painter, QRect(2, 2, 18, 18).adjusted(0, 0, -1, -1));
    };
    if (!loop_->moving()) {
        paintShield();
        return;
    }
    const auto dots = chain_icons::cometDots(loop_->phase());
    const auto paintOrbit = [&](bool front) {
        for (int i = 0; i < chain_icons::orbitSegments; ++i) {
            const double a0 = 2 * pi * i / chain_icons::orbitSegments;
            const double a1 = 2 * pi * (i + 1) / chain_icons::orbitSegments;
            // The middle angle puts a segment in exactly one of the two passes: segments 0 to 31
            // have a positive sine and are in front, 32 to 63 are behind.
            const double s = std::sin((a0 + a1) / 2);
            if ((s > 0) != front)
                continue;
            painter.setPen(QPen(faded(orbit_, chain_icons::orbitSegmentOpacity(s)), 0.8));
            painter.drawLine(centre + chain_icons::orbitPoint(a0), centre + chain_icons::orbitPoint(a1));
        }
        painter.setPen(Qt::NoPen);
        for (const auto& dot : dots) {
            if (dot.front != front || dot.opacity <= 0)
                continue;
            const QPointF at = centre + chain_icons::orbitPoint(dot.angle);
            painter.setBrush(faded(orbit_, dot.opacity));
            painter.drawEllipse(at, dot.radius, dot.radius);
        }
        // The head's glow: 2.2 × its radius at 0.35 of its opacity, softened like a blur of sigma 2.
        const auto& head = dots.back();
        if (head.front == front) {
            const QPointF at = centre + chain_icons::orbitPoint(head.angle);
            // For a head of radius 1.6 the glow reaches 5.52 pixels.
            const double glow = 2.2 * head.radius + 2;
            QRadialGradient gradient(at, glow);
            gradient.setColorAt(0, faded(orbit_, 0.35 * head.opacity));
            gradient.setColorAt(1, faded(orbit_, 0));
            painter.setBrush(gradient);
            painter.drawEllipse(at, glow, glow);
        }
    };
    // The order makes the depth: the far half first, the shield over it, then the near half over
    // the shield.
    paintOrbit(false);
    paintShield();
    paintOrbit(true);
}

ChainTypeIcon::ChainTypeIcon(platform::ProviderContainer& container, ChainType slot, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , slot_(slot) {
    setFixedSize(22, 22);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ChainTypeIcon::set(ChainMode mode, bool on) {
    // Owners call this on every refresh; without the early return an unchanged state would rebuild
    // the symbol and start its loop afresh.
    if (shown_ == std::pair(mode, on))
        return;
    shown_ = std::pair(mode, on);
    // Deleting the widget also takes it out of the layout, and deleting null on the first call
    // does nothing. mutedDoor_ may point to the same widget, so it must be cleared with it.
    delete content_;
    mutedDoor_ = nullptr;
    const bool profile = mode == ChainMode::profile;
    // A profile hop has the same colours in either slot; for the other modes the slot decides.
    const QColor primary = QColor::fromRgba(profile ? 0xFF4DA3E8 : slot_ == ChainType::extraSecurity ? 0xFF5BD68A : 0xFFFF8A3D);
    const QColor secondary = QColor::fromRgba(profile || slot_ == ChainType::extraSecurity ? 0xFF3CC8E0 : 0xFFFFB347);
    const QColor muted = palette().color(QPalette::PlaceholderText);
    if (slot_ == ChainType::unblocker) {
        auto* door = new PassingDoor(container_, 20, on ? primary : muted, on, this);
        // Remembered only while muted, since changeEvent recolours through this pointer and must
        // leave a coloured door alone.
        mutedDoor_ = on ? nullptr : door;
        content_ = door;
    } else if (on) {
        content_ = new OrbitShield(container_, primary, secondary, this);
    } else {
        // A still shield of 17 in the secondary text colour.
        content_ = new PaintedBox(QSize(22, 22), [](QPainter& painter, const QRectF& box, const QWidget& self) {
            // Read while painting, so this symbol needs no recolouring in changeEvent.
            const QColor tone = self.palette().color(QPalette::PlaceholderText);
            const QRectF shield(box.center() - QPointF(8.5, 8.5), QSizeF(17, 17));
            AppIcons::icon(::Glyph::shield, tone).paint(&painter, shield.toAlignedRect());
        }, this);
    }
    layout()->addWidget(content_);
    // A child added to a parent that is already visible stays hidden until it is shown.
    content_->show();
    update();
}

void ChainTypeIcon::changeEvent(QEvent* event) {
    // The muted door follows the theme; the coloured symbols keep their fixed colours.
    if (event->type() == QEvent::PaletteChange && mutedDoor_)
        mutedDoor_->setColor(palette().color(QPalette::PlaceholderText));
    QWidget::changeEvent(event);
}

// Unlike the slot symbols, these colours depend neither on the palette nor on whether the hop is
// on.
QIcon chainModeIcon(ChainMode mode) {
    switch (mode) {
    case ChainMode::psiphon:
        return AppIcons::icon(::Glyph::localParking, QColor::fromRgba(0xFFD52027));
    case ChainMode::warp:
        return AppIcons::icon(::Glyph::cloud, QColor::fromRgba(0xFFF6821F));
    case ChainMode::profile:
        return AppIcons::icon(::Glyph::link, QColor::fromRgba(0xFF3282B8));
    }
    return {};
}
