/*
 * Draws the trace page and the narrow strip for a running session, from painted parts that both
 * share. A session is just an optional end time: setSession stores it, and rebuild shows the offer
 * or the countdown, sets the three steps and passes the end time to a Ticker. The Ticker calls
 * back at once and then each second with the time left, which tick turns into text and a ring
 * value; the banner has a Ticker of its own for its title. Translations and the clock are held by
 * reference and must outlive the views.
 */
#include "features/crash_report/widget/trace_session_view.h"

#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "core/widget/progress_ring.h"
#include "features/crash_report/widget/report_style.h"
#include "gen/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using report_style::withAlpha;

namespace trace_views {

namespace {
constexpr Glyph traceGlyph = Glyph::manageSearch;
constexpr Glyph stopGlyph = Glyph(0xe047);
}

// The animation moves t_ from 0 to 1 in a loop without end (-1), quickly at first and slower
// towards 1 because of the OutCubic curve. Each step stores t_ and asks for a repaint. It is not
// started here but in showEvent, and hideEvent stops it, so a hidden dot costs no frames.
PulseDot::PulseDot(QColor color, QWidget* parent)
    : QWidget(parent)
    , color_(color) {
    setFixedSize(14, 14);
    pulse_.setStartValue(0.0);
    pulse_.setEndValue(1.0);
    pulse_.setDuration(1400);
    pulse_.setLoopCount(-1);
    pulse_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toReal();
        update();
    });
}

void PulseDot::setColor(QColor color) {
    color_ = color;
    update();
}

void PulseDot::showEvent(QShowEvent*) {
    pulse_.start();
}

void PulseDot::hideEvent(QHideEvent*) {
    pulse_.stop();
}

void PulseDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c = QRectF(rect()).center();
    // The diameter goes from 6 to 14 and is halved into a radius: 3 at t_ = 0, 5 at 0.5 and 7 at
    // 1, which just fills the 14 px widget. Below t_ = 0.25 the halo is smaller than the dot's
    // radius of 4 and lies hidden beneath it, as the dot is painted last.
    const qreal halo = (6 + 8 * t_) / 2;
    // The halo has faded to nothing when t_ reaches 1, so the jump back to 0 at the end of a round
    // is not seen.
    p.setBrush(withAlpha(color_, 0.45 * (1 - t_)));
    p.drawEllipse(c, halo, halo);
    p.setBrush(color_);
    p.drawEllipse(c, 4, 4);
}

Glow::Glow(QColor color, Glyph glyph, QWidget* parent)
    : QWidget(parent)
    , color_(color)
    , glyph_(glyph) {
    setFixedSize(64, 64);
}

void Glow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto scheme = currentScheme(palette());
    const QRectF badge(8, 8, 48, 48);
    // The soft shadow of the colour, then the badge.
    QRadialGradient shadow(badge.center() + QPointF(0, 3), 32);
    // The gradient is centred 3 px below the badge, so more of the shadow shows at the bottom. Its
    // even part ends at 0.6 of the radius, 19.2 px, and stays under the badge (19.2 + 3 is less
    // than 24), so only the fading part is seen around it.
    shadow.setColorAt(0.6, withAlpha(color_, 0.35));
    shadow.setColorAt(1.0, withAlpha(color_, 0.0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QRectF(rect()));
    // The far end of the badge's gradient is 45 % its own colour and 55 % tertiary, channel by
    // channel. The two weights add up to 1, which keeps each channel within the 0 to 1 that
    // fromRgbF expects.
    const QColor blend = QColor::fromRgbF(color_.redF() * 0.45f + scheme.tertiary.redF() * 0.55f,
                                          color_.greenF() * 0.45f + scheme.tertiary.greenF() * 0.55f,
                                          color_.blueF() * 0.45f + scheme.tertiary.blueF() * 0.55f);
    QLinearGradient fill(badge.topLeft(), badge.bottomRight());
    fill.setColorAt(0, color_);
    fill.setColorAt(1, blend);
    p.setBrush(fill);
    p.drawEllipse(badge);
    // A 24 px box in the middle of the badge: the centre (32, 32) less 12 gives 20 to 44 on both
    // axes.
    const QRectF glyphBox = QRectF(0, 0, 24, 24).translated(badge.center() - QPointF(12, 12));
    AppIcons::icon(glyph_, scheme.onPrimary).paint(&p, glyphBox.toRect());
}

TimelineStep::TimelineStep(int number, bool last, QWidget* parent)
    : QWidget(parent)
    , number_(number)
    , last_(last) {
    auto* row = new QHBoxLayout(this);
    // The circle is painted, not laid out, so the left margin keeps the text clear of it: the
    // circle ends at x = 32 and its active halo at 35. The 14 px at the bottom lengthen the
    // connector, which the last step does not have.
    row->setContentsMargins(44, 0, 0, last ? 0 : 14);
    column_ = new QVBoxLayout;
    column_->setSpacing(2);
    column_->setContentsMargins(0, 4, 0, 0);
    title_ = report_style::label(QString());
    title_->setObjectName(QStringLiteral("title"));
    subtitle_ = report_style::label(QString(), 0.9, false, true);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    column_->addWidget(title_);
    column_->addWidget(subtitle_);
    row->addLayout(column_, 1);
}

// Sets text, weight and colours anew on each call, so a step can go from any state to any other.
// No subtitle hides its label, while an empty string would keep an empty line.
void TimelineStep::set(const QString& title, const std::optional<QString>& subtitle, TimelineState state) {
    state_ = state;
    title_->setText(title);
    QFont f = title_->font();
    f.setBold(state == TimelineState::active);
    title_->setFont(f);
    subtitle_->setVisible(subtitle.has_value());
    subtitle_->setText(subtitle.value_or(QString()));
    // Waiting steps are shown at 60 %.
    for (auto* label : {title_, subtitle_}) {
        QPalette pal = label->palette();
        const QPalette::ColorRole role = label == title_ ? QPalette::WindowText : QPalette::PlaceholderText;
        // Read from the step's own palette, which this method leaves alone, and not from the
        // label's, whose WindowText is overwritten below. The subtitle gets the PlaceholderText
        // colour through WindowText, the role a label draws its text with.
        QColor c = palette().color(role);
        // This replaces the colour's alpha rather than scaling it, so a role colour that is
        // translucent in the theme becomes opaque in the active and done states.
        c.setAlphaF(state == TimelineState::waiting ? 0.6f : 1.0f);
        pal.setColor(QPalette::WindowText, c);
        label->setPalette(pal);
    }
    update();
}

// TraceSessionView::rebuild calls this on every change, so the widget already in place, or none
// twice in a row, returns early. Taking a widget out of a layout leaves it a child of the step,
// where it would still be drawn, hence the hide.
void TimelineStep::setAction(QWidget* action) {
    if (action_ == action)
        return;
    if (action_) {
        column_->removeWidget(action_);
        action_->hide();
    }
    action_ = action;
    if (action_) {
        auto* wrap = action_;
        column_->addWidget(wrap, 0, Qt::AlignLeading);
        // Needed because the widget was hidden explicitly, by its creator or by an earlier removal
        // here, and a layout does not show such a widget.
        wrap->show();
    }
}

void TimelineStep::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto scheme = currentScheme(palette());
    const QRectF circle(4, 2, 28, 28);
    if (!last_) {
        p.setPen(QPen(state_ == TimelineState::done ? scheme.primary : scheme.outlineVariant, 2));
        // Runs from y = 34, 4 px below the circle, to the widget's bottom edge. The timeline puts
        // no spacing between steps, so the line ends 2 px above the next circle.
        p.drawLine(QPointF(circle.center().x(), circle.bottom() + 4), QPointF(circle.center().x(), height()));
    }
    QColor fill;
    QColor content;
    p.setPen(Qt::NoPen);
    // Each state picks the two colours for the drawing below. The pen is off except in the active
    // state, where it is set after the halo, so that the circle gets the 2 px outline and the halo
    // none.
    switch (state_) {
    case TimelineState::waiting:
        fill = scheme.surfaceContainerHighest;
        content = scheme.onSurfaceVariant;
        break;
    case TimelineState::active:
        p.setBrush(withAlpha(scheme.primary, 0.18));
        p.drawEllipse(circle.adjusted(-3, -3, 3, 3));
        fill = scheme.primaryContainer;
        content = scheme.onPrimaryContainer;
        p.setPen(QPen(scheme.primary, 2));
        break;
    case TimelineState::done:
        fill = scheme.primary;
        content = scheme.onPrimary;
        break;
    }
    p.setBrush(fill);
    p.drawEllipse(circle);
    // The check replaces the number: 5 px off each side of the 28 px circle leave an 18 px box for
    // it.
    if (state_ == TimelineState::done) {
        AppIcons::icon(Glyph::check, content).paint(&p, circle.adjusted(5, 5, -5, -5).toRect());
        return;
    }
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(content);
    p.drawText(circle, Qt::AlignCenter, QString::number(number_));
}

Ticker::Ticker(platform::Clock& clock, std::function<void(std::chrono::milliseconds)> onTick, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , onTick_(std::move(onTick)) {}

// Replaces the end time and starts the ticks afresh. The refresh fills the display without waiting
// for the first second. With no end time nothing is scheduled and onTick_ is not called, so the
// receiver keeps what it showed last.
void Ticker::setUntil(std::optional<QDateTime> until) {
    until_ = std::move(until);
    next_.reset();
    if (until_)
        scheduleNext();
    refresh();
}

// Each tick arms the next one before it reports. Nothing here looks at the time left, so ticks go
// on past the end with negative values until the end time is changed.
void Ticker::scheduleNext() {
    next_ = clock_.schedule(std::chrono::seconds(1), [this] {
        scheduleNext();
        refresh();
    });
}

// The time left is worked out from the clock on each tick, not counted down, so late ticks add up
// to no drift. With the end at 12:10:00 and the clock at 12:00:01 it reports 599000 ms.
void Ticker::refresh() {
    if (until_)
        onTick_(std::chrono::milliseconds(clock_.now().msecsTo(*until_)));
}

} // namespace trace_views

using namespace trace_views;

TraceSessionView::TraceSessionView(const Translations& texts, platform::Clock& clock, std::function<void()> onConnect,
                                   QWidget* parent)
    : QWidget(parent)
    , texts_(texts) {
    setObjectName(QStringLiteral("traceSessionView"));
    const auto& t = texts.dialogs().crashReport().trace();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* card = new report_style::TintedBox(
        [this](const QWidget& w) {
            // The colours depend on until_ at the moment the box asks for them: primary for the
            // offer, error for a running session. That is why rebuild calls update on the card.
            const auto scheme = currentScheme(w.palette());
            const QColor tint = until_ ? scheme.error : scheme.primary;
            return std::pair{withAlpha(tint, 0.08), withAlpha(tint, 0.25)};
        },
        16);
    card_ = card;
    auto* cardRow = new QVBoxLayout(card);
    cardRow->setContentsMargins(16, 16, 16, 16);
    const auto scheme = currentScheme(palette());

    // Offer and countdown are both built once and share the card; rebuild shows one and hides the
    // other.
    offer_ = new QWidget;
    auto* offerRow = new QHBoxLayout(offer_);
    offerRow->setContentsMargins(0, 0, 0, 0);
    offerRow->setSpacing(12);
    offerRow->addWidget(new Glow(scheme.primary, traceGlyph), 0, Qt::AlignTop);
    auto* offerText = new QVBoxLayout;
    offerText->addWidget(report_style::label(t.offerTitle(), 1.1, true));
    offerText->addWidget(report_style::label(t.offerMsg(), 1.0, false, true));
    offerRow->addLayout(offerText, 1);
    cardRow->addWidget(offer_);

    countdown_ = new QWidget;
    countdown_->setObjectName(QStringLiteral("countdown"));
    auto* countRow = new QHBoxLayout(countdown_);
    countRow->setContentsMargins(0, 0, 0, 0);
    countRow->setSpacing(16);
    ring_ = new ProgressRing(72, 6);
    ring_->setValueDuration(900);
    ring_->setColors(scheme.error, withAlpha(scheme.error, 0.15));
    // The ring carries a layout of its own so that the time label lies over its middle.
    auto* ringLayout = new QVBoxLayout(ring_);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    time_ = report_style::label(QString(), 1.1, true);
    time_->setObjectName(QStringLiteral("time"));
    time_->setAlignment(Qt::AlignCenter);
    time_->setWordWrap(false);
    ringLayout->addWidget(time_);
    countRow->addWidget(ring_, 0, Qt::AlignTop);
    auto* countText = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(new PulseDot(scheme.error));
    titleRow->addWidget(report_style::label(t.onTitle(), 1.1, true), 1);
    countText->addLayout(titleRow);
    countText->addWidget(report_style::label(t.onMsg(), 1.0, false, true));
    countText->addStretch();
    countRow->addLayout(countText, 1);
    cardRow->addWidget(countdown_);
    column->addWidget(card);

    auto* timeline = new QWidget;
    auto* steps = new QVBoxLayout(timeline);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        steps_[i] = new TimelineStep(i + 1, i == 2);
        steps_[i]->setObjectName(QStringLiteral("step%1").arg(i + 1));
        steps->addWidget(steps_[i]);
    }
    column->addWidget(timeline);
    connect_ = material::button(t.connect(), material::Kind::tonal, Glyph::power);
    connect_->setObjectName(QStringLiteral("connect"));
    connect(connect_, &QPushButton::clicked, this, [onConnect = std::move(onConnect)] { onConnect(); });
    // The button is in no layout yet. Rebuild hands it to the second step when a session runs
    // without a connection.
    connect_->hide();

    privacy_ = new QWidget;
    privacy_->setObjectName(QStringLiteral("privacy"));
    auto* privacyRow = new QHBoxLayout(privacy_);
    privacyRow->setContentsMargins(0, 0, 0, 0);
    auto* shield = new QLabel;
    shield->setPixmap(AppIcons::icon(Glyph::shield, IconRole::onSurfaceVariant).pixmap(16, 16));
    privacyRow->addWidget(shield, 0, Qt::AlignTop);
    privacyRow->addWidget(report_style::label(t.privacy(report_flow::traceMinutes), 0.9, false, true), 1);
    column->addWidget(privacy_);

    ticker_ = new Ticker(clock, [this](std::chrono::milliseconds left) { tick(left); }, this);
    // Must come last: rebuild touches the card, the steps, the privacy row and the ticker. Without
    // a session it causes no tick, so the time stays empty.
    rebuild();
}

// Both values are stored before the rebuild, which reads them together. The flag matters only
// while a session runs.
void TraceSessionView::setSession(std::optional<QDateTime> until, bool disconnected) {
    until_ = std::move(until);
    disconnected_ = disconnected;
    rebuild();
}

// Without a session step 1 is active and the others wait. With one, step 1 is done and loses its
// subtitle, and step 2 is active: disconnected it shows its plain message and the Connect button,
// connected it shows the connected text and no button. Step 3 stays waiting in each case.
void TraceSessionView::rebuild() {
    const auto& t = texts_.dialogs().crashReport().trace();
    const bool on = until_.has_value();
    offer_->setVisible(!on);
    countdown_->setVisible(on);
    privacy_->setVisible(!on);
    card_->update();
    steps_[0]->set(t.step1(report_flow::traceMinutes), on ? std::nullopt : std::optional(t.step1Msg()),
                   on ? TimelineState::done : TimelineState::active);
    steps_[1]->set(t.step2(), on && !disconnected_ ? t.step2Connected() : t.step2Msg(),
                   on ? TimelineState::active : TimelineState::waiting);
    steps_[1]->setAction(on && disconnected_ ? connect_ : nullptr);
    steps_[2]->set(t.step3(), t.step3Msg(), TimelineState::waiting);
    // With an end time this calls tick before it returns, so the countdown is already right when
    // the page is next painted.
    ticker_->setUntil(until_);
}

void TraceSessionView::tick(std::chrono::milliseconds left) {
    time_->setText(report_flow::mmss(left));
    ring_->setValue(report_flow::ringValue(left));
}

// Empty before the first tick. After a session ends it keeps the last text, since no tick comes to
// change it.
QString TraceSessionView::countdownText() const {
    return time_->text();
}

double TraceSessionView::ringValue() const {
    return ring_->value().value_or(0);
}

// The title stays empty until setUntil brings the first tick. The banner does not show or hide
// itself by the session; setUntil changes only its title.
TraceSessionBanner::TraceSessionBanner(const Translations& texts, platform::Clock& clock, std::function<void()> onStop,
                                       QWidget* parent)
    : QFrame(parent)
    , texts_(texts) {
    setObjectName(QStringLiteral("traceBanner"));
    const auto& t = texts.dialogs().crashReport().trace();
    auto* box = new report_style::TintedBox(
        [](const QWidget& w) {
            const auto scheme = currentScheme(w.palette());
            return std::pair{withAlpha(scheme.error, 0.10), withAlpha(scheme.error, 0.30)};
        },
        12, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 4, 8);
    row->setSpacing(10);
    row->addWidget(new PulseDot(currentScheme(palette()).error), 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    title_ = report_style::label(QString(), 1.0, true);
    title_->setObjectName(QStringLiteral("bannerTitle"));
    text->addWidget(title_);
    text->addWidget(report_style::label(t.bannerMsg(), 0.9, false, true));
    row->addLayout(text, 1);
    auto* stop = material::button(t.stop(), material::Kind::text, stopGlyph);
    stop->setObjectName(QStringLiteral("stopTrace"));
    connect(stop, &QPushButton::clicked, this, [onStop = std::move(onStop)] { onStop(); });
    row->addWidget(stop, 0, Qt::AlignVCenter);
    ticker_ = new Ticker(
        clock,
        [this](std::chrono::milliseconds left) {
            // The whole title is put together anew on each tick, as the translation decides where
            // the time stands in it.
            title_->setText(texts_.dialogs().crashReport().trace().bannerTitle(report_flow::mmss(left)));
        },
        this);
}

// Without an end time the ticks stop and the last title stays in place.
void TraceSessionBanner::setUntil(std::optional<QDateTime> until) {
    ticker_->setUntil(std::move(until));
}

QString TraceSessionBanner::titleText() const {
    return title_->text();
}
