/*
 * Implements small settings controls: a row of dots, count bubbles with option chips, a country
 * chip with a popup menu, and a switch with a help box. The painted ones derive their look from
 * transition values inside paintEvent, so an animation step only stores a number and asks for a
 * repaint. User picks go out through callbacks given at construction, while the setters change
 * what is shown without calling those callbacks, so a caller can push a value back in without
 * causing a loop.
 */
#include "features/proxy/widget/keep_top/keep_top_controls.h"

#include "core/theme/app_icons.h"
#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "core/widget/ambient/ambient_loop.h"
#include "core/widget/reveal.h"
#include "core/widget/transition.h"
#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/model/regions.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QString flagsOf(const QStringList& codes) {
    QStringList flags;
    for (const auto& code : codes)
        flags.append(flagOf(code));
    return flags.join(u' ');
}

// Mixes alpha along with the colour channels. It expects t from 0 to 1; the dots clamp their
// overshooting value before they call it.
QColor blend(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// The label has no parent yet; the layout it is added to has to give it one.
QLabel* glyphLabel(Glyph glyph, int size = 18) {
    auto* label = new QLabel;
    label->setPixmap(AppIcons::icon(glyph).pixmap(size, size));
    return label;
}

} // namespace

// Turns the overall progress into one dot's light: the starts are spread over the first 0.6 of the
// time and a dot takes 0.4 to light. With 5 dots shown, index 2 starts at 2 / 5 * 0.6 = 0.24 and
// is done at 0.64. The curve overshoots, so the result goes above 1 before it settles.
double keepTopDotLight(int index, int shown, double t) {
    // With no dots the division below would be by zero.
    if (shown < 1)
        return 0;
    const double start = double(index) / shown * 0.6;
    const double local = std::clamp((t - start) / 0.4, 0.0, 1.0);
    return QEasingCurve(QEasingCurve::OutBack).valueForProgress(local);
}

KeepTopDots::KeepTopDots(int lit, int total, QWidget* parent) : QWidget(parent), lit_(lit), total_(total) {
    setObjectName(QStringLiteral("keepTopDots"));
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Can be called again to replay: the transition is made on the first call and rewound on later
// ones.
void KeepTopDots::play(platform::ProviderContainer& container) {
    if (!lighting_) {
        // Linear: each dot eases its own part of the time.
        lighting_ = new Transition(container, lightingTime, 0, QEasingCurve::Linear, this);
        connect(lighting_, &Transition::changed, this, [this](double progress) {
            progress_ = progress;
            update();
        });
    }
    lighting_->jumpTo(0);
    // Reset by hand, so the dots are dark at the next paint whether or not the jump reports a
    // change. It has to come before moveTo(), or it could overwrite a value reported at once.
    progress_ = 0;
    update();
    lighting_->moveTo(1);
}

// Creates one loop at most; further calls keep the first.
void KeepTopDots::setShimmer(platform::ProviderContainer& container) {
    if (!shimmer_)
        shimmer_ = new AmbientLoop(container, shimmerPeriod, this);
}

bool KeepTopDots::shimmering() const {
    return shimmer_ && shimmer_->moving();
}

// A row of n dots has n - 1 gaps. Beyond maxDots one more gap and the badge follow, with 12 px of
// padding around its text; paintEvent uses the same sums, so change both together. With maxDots +
// 3 in total the badge reads "+3".
QSize KeepTopDots::sizeHint() const {
    const int shown = std::min(total_, maxDots);
    int width = shown * dotSize + std::max(0, shown - 1) * dotGap;
    if (total_ > maxDots)
        width += dotGap + fontMetrics().horizontalAdvance(QStringLiteral("+%1").arg(total_ - maxDots)) + 12;
    // The 8 px above the dot size leave room for the band's glow, which reaches 4 px beyond a
    // full-size dot. A total of zero still gives a width of 1.
    return {std::max(width, 1), std::max(dotSize + 8, fontMetrics().height() + 4)};
}

void KeepTopDots::paintEvent(QPaintEvent*) {
    // Held in an optional so that the scope lasts for the whole paint, yet exists only while the
    // band is moving.
    std::optional<AmbientLoop::PaintScope> measured;
    if (shimmering())
        measured.emplace(*shimmer_);
    const ColorScheme scheme = currentScheme(palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int shown = std::min(total_, maxDots);
    // More lit than shown dots are possible, since the rest are summed up in the badge.
    const int litCount = std::min(lit_, shown);
    const double centreY = height() / 2.0;
    for (int i = 0; i < shown; ++i) {
        const double x = i * (dotSize + dotGap) + dotSize / 2.0;
        QColor colour = scheme.outline;
        double scale = 0.8;
        if (i < litCount) {
            const double t = std::clamp(keepTopDotLight(i, shown, progress_), 0.0, 1.0);
            colour = blend(scheme.outline, scheme.primary, t);
            // The size takes the unclamped light and the colour the clamped one: at a light of 1.1
            // the dot is drawn at 0.6 + 0.44 = 1.04 of its size, in the plain highlight colour.
            scale = 0.6 + 0.4 * keepTopDotLight(i, shown, progress_);
            QColor glow = scheme.primary;
            glow.setAlphaF(0.45 * t * 0.5);
            painter.setBrush(glow);
            painter.drawEllipse(QPointF(x, centreY), dotSize * scale / 2 + 3, dotSize * scale / 2 + 3);
        } else {
            colour.setAlphaF(0.6);
        }
        if (i < litCount && shimmering()) {
            // The band: a quarter of the row wide, entering before the first dot and leaving after the last.
            const double along = shown > 1 ? double(i) / (shown - 1) : 0.5;
            // Phase 0 puts the centre at -0.25 and phase 1 at 1.25. Both are a full band radius
            // away from the nearest dot, so the loop restarts without a visible jump.
            const double centre = -0.25 + 1.5 * shimmer_->phase();
            // The light falls off evenly on both sides: a dot at 0.4 with the centre at 0.5 gets 1
            // - 0.1 / 0.25 = 0.6.
            const double light = std::max(0.0, 1 - std::abs(along - centre) / 0.25);
            if (light > 0) {
                QColor glow = scheme.primary;
                glow.setAlphaF(0.5 * light);
                painter.setBrush(glow);
                painter.drawEllipse(QPointF(x, centreY), dotSize * scale / 2 + 4, dotSize * scale / 2 + 4);
                // Moves the dot towards white, by 35 % at the middle of the band.
                colour = QColor::fromRgbF(colour.redF() + (1 - colour.redF()) * 0.35 * light,
                                          colour.greenF() + (1 - colour.greenF()) * 0.35 * light,
                                          colour.blueF() + (1 - colour.blueF()) * 0.35 * light);
            }
        }
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(x, centreY), dotSize * scale / 2, dotSize * scale / 2);
    }
    if (total_ > maxDots) {
        const QString badge = QStringLiteral("+%1").arg(total_ - maxDots);
        // Each shown dot is followed by a gap, so this is one gap past the last dot.
        const int x = shown * (dotSize + dotGap);
        const QRect box(x, int(centreY) - fontMetrics().height() / 2 - 2, fontMetrics().horizontalAdvance(badge) + 12,
                        fontMetrics().height() + 4);
        painter.setBrush(scheme.surfaceContainerHighest);
        painter.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
        painter.setPen(scheme.onSurfaceVariant);
        painter.drawText(box, Qt::AlignCenter, badge);
    }
}

// Both transitions start at their end value, so a bubble that is built selected appears filled and
// grown without moving. Fill and growth are separate because each has its own duration.
CountBubble::CountBubble(platform::ProviderContainer& container, std::int64_t number, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , selected_(selected)
    , fill_(new Transition(container, fillTime, selected ? 1 : 0, QEasingCurve::OutCubic, this))
    , growth_(new Transition(container, growthTime, selected ? 1 : 0, QEasingCurve::OutCubic, this)) {
    for (auto* moving : {fill_, growth_})
        connect(moving, &Transition::changed, this, qOverload<>(&QWidget::update));
    setText(QString::number(number));
    setObjectName(QStringLiteral("countBubble_%1").arg(number));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(40, 40);
}

// Changes the look only and emits nothing, so CountPicker can call it on the whole row from within
// a click.
void CountBubble::setSelected(bool selected) {
    selected_ = selected;
    fill_->moveTo(selected ? 1 : 0);
    growth_->moveTo(selected ? 1 : 0);
}

double CountBubble::fill() const {
    return fill_->value();
}

double CountBubble::scale() const {
    return 1 + (grownScale - 1) * growth_->value();
}

void CountBubble::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = currentScheme(palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The widget holds the grown circle; a plain one is drawn smaller.
    const double size = scale() / grownScale;
    const double filled = fill();
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QRectF drawn(circle.center() - QPointF(circle.width() * size / 2, circle.height() * size / 2),
                       circle.size() * size);
    if (filled > 0) {
        // The soft shadow, under the circle and a little below it.
        QColor shade = scheme.shadow;
        // Two translucent ellipses, the wider first, overlap into a soft edge without a blur. With
        // a spread of 1.5 and the shift of 1.5 down, the top edge stays level with the circle and
        // the bottom reaches 3 px below it.
        for (const double spread : {1.5, 0.75}) {
            shade.setAlphaF(0.12 * filled);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            painter.drawEllipse(drawn.adjusted(-spread, -spread + 1.5, spread, spread + 1.5));
        }
    }
    // The highlight colour at zero alpha, not transparent black: while the fill grows, the blend
    // changes just the alpha and does not pass through a darker tone.
    QColor clear = scheme.primary;
    clear.setAlphaF(0);
    const QColor plain = underMouse() || hasFocus() ? scheme.surfaceContainerHigh : clear;
    // The outline turns into the fill colour on the way and is left out once the bubble is full.
    painter.setPen(filled < 1 ? QPen(blend(scheme.outlineVariant, scheme.primary, filled), 1) : QPen(Qt::NoPen));
    painter.setBrush(blend(plain, scheme.primary, filled));
    painter.drawEllipse(drawn);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(blend(scheme.onSurface, scheme.onPrimary, filled));
    painter.drawText(drawn, Qt::AlignCenter, text());
}

// Bubbles and option chips report through the same callback, a bubble with its count and a chip
// with its option's value. The callback is copied into each handler because the parameter ends
// with the constructor.
CountPicker::CountPicker(platform::ProviderContainer& container, const QString& title,
                         const QList<std::int64_t>& counts, const QList<KeepOption>& options, QWidget* regionPill,
                         std::int64_t current, std::function<void(std::int64_t)> onPick, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("countPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(glyphLabel(Glyph::filterList, 16));
    head->addWidget(new QLabel(title), 1);
    column->addLayout(head);
    auto* bubbles = new QHBoxLayout;
    bubbles->setSpacing(8);
    for (const auto count : counts) {
        auto* bubble = new CountBubble(container, count, count == current);
        connect(bubble, &QAbstractButton::clicked, this, [this, onPick, count] {
            // By name: the bubbles have no meta-object of their own to cast by.
            for (auto* each : findChildren<QAbstractButton*>()) {
                // The option chips are buttons too, so the name prefix is what makes the cast
                // valid: it must belong to CountBubble alone. The text can be compared because a
                // bubble's text is its number.
                if (each->objectName().startsWith(QLatin1String("countBubble_")))
                    static_cast<CountBubble*>(each)->setSelected(each->text() == QString::number(count));
            }
            onPick(count);
        });
        bubbles->addWidget(bubble);
    }
    bubbles->addStretch(1);
    column->addLayout(bubbles);
    // No options means no chip row, and the region pill has its place in that row.
    if (options.isEmpty())
        return;
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (int i = 0; i < options.size(); ++i) {
        // The pill goes in just before the last option: with three options the order is first,
        // second, pill, third.
        if (regionPill && i == options.size() - 1)
            chips->addWidget(regionPill);
        const auto& option = options.at(i);
        auto* chip = material::button(option.text, material::Kind::chip);
        // The sign is flipped for the name, so a value of -2 gives "option_2".
        chip->setObjectName(QStringLiteral("option_%1").arg(-option.value));
        chip->setCheckable(true);
        chip->setChecked(option.value == current);
        // Copied for the handler, since the option refers into a list that is only borrowed during
        // construction.
        const auto value = option.value;
        connect(chip, &QPushButton::clicked, this, [onPick, value] { onPick(value); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
}

// The layout makes the popup the owner of the content, and the popup deletes itself when it
// closes. Pointers into the content are dead from then on, so a caller that keeps them must watch
// for the popup's destruction.
QFrame* popupUnder(QWidget* anchor, QWidget* content) {
    auto* popup = new QFrame(anchor, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    material::setKind(popup, material::Kind::outlinedCard);
    popup->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    popup->adjustSize();
    // A popup is a window of its own, so it is placed in global coordinates, 4 px below the
    // anchor.
    popup->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    popup->show();
    return popup;
}

// The texts are kept by address and read again when the menu opens, so they must outlive the pill.
CountryPill::CountryPill(const Translations& texts, std::function<void(QStringList)> onChanged, QWidget* parent)
    : QPushButton(parent), texts_(&texts), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("countryPill"));
    material::setKind(this, material::Kind::chip);
    setCheckable(true);
    // A click toggles a checkable button by itself; the updateChip() at the end sets it back to
    // meaning that something is chosen.
    connect(this, &QPushButton::clicked, this, [this] {
        if (menuOpen()) {
            closeMenu();
        } else if (beforeOpen_) {
            // beforeOpen_ decides when to call the continuation. The guarded pointer makes a late
            // call do nothing if the pill is gone by then.
            QPointer self(this);
            beforeOpen_([self] {
                if (self)
                    self->openMenu();
            });
        } else {
            openMenu();
        }
        updateChip();
    });
    updateChip();
}

// Repeats are dropped and the first place is kept: de, fr, de becomes de, fr. The callback is not
// called, as the change comes from the caller.
void CountryPill::setSelected(QStringList selected) {
    selected.removeDuplicates();
    selected_ = std::move(selected);
    updateChip();
    if (menuOpen())
        fillMenu();
}

// The checked state follows the selection in every case; icon and text are set here only when
// plain_ is on.
void CountryPill::updateChip() {
    setChecked(!selected_.isEmpty());
    if (!plain_)
        return;
    setIcon(selected_.isEmpty() ? AppIcons::icon(Glyph::publicGlobe) : QIcon());
    const QString label = selected_.isEmpty() ? texts_->dialogs().keepTop().region() : flagsOf(selected_);
    setText(label + QStringLiteral("  ▾"));
}

// The content is built without a parent and is handed to the popup near the end. The search field
// and list belong to that popup, so both pointers hold only while it lives.
void CountryPill::openMenu() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("regionSearch"));
    search_->setPlaceholderText(texts_->dialogs().keepTop().region());
    search_->addAction(AppIcons::icon(Glyph::search), QLineEdit::LeadingPosition);
    search_->setFixedWidth(240);
    column->addWidget(search_);
    auto* any = new QPushButton(texts_->dialogs().keepTop().anyRegion());
    any->setObjectName(QStringLiteral("anyRegion"));
    material::setKind(any, material::Kind::text);
    any->setIcon(AppIcons::icon(Glyph::publicGlobe, selected_.isEmpty() ? IconRole::primary : IconRole::onSurfaceVariant));
    // The menu stays open: the list is filled again so that its ticks disappear, after the empty
    // selection has been reported.
    connect(any, &QPushButton::clicked, this, [this] {
        selected_.clear();
        onChanged_(selected_);
        fillMenu();
        updateChip();
    });
    column->addWidget(any);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("regionList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMinimumWidth(280);
    list_->setMaximumHeight(280);
    column->addWidget(list_);
    connect(search_, &QLineEdit::textChanged, this, [this] { fillMenu(); });
    // Works on a copy of the selection: with de selected, ticking fr gives de, fr, and then
    // unticking de leaves fr. New codes go to the end, so the order is that of picking.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const QString code = item->data(Qt::UserRole).toString();
        QStringList next = selected_;
        if (item->checkState() == Qt::Checked && !next.contains(code))
            next.append(code);
        else if (item->checkState() != Qt::Checked)
            next.removeAll(code);
        // The signal fires for other changes of an item as well, so an unchanged selection is not
        // reported.
        if (next == selected_)
            return;
        selected_ = next;
        onChanged_(selected_);
        updateChip();
    });
    fillMenu();
    menu_ = popupUnder(this, content);
    menu_->setMaximumSize(300, 380);
    QPointer self(this);
    // Closing deletes the popup together with the search field and list, so both pointers are
    // cleared for the checks in fillMenu(). The popup is a child of the pill and can also go while
    // the pill is being destroyed; the guard then skips the rest.
    connect(menu_, &QObject::destroyed, this, [self] {
        if (!self)
            return;
        self->search_ = nullptr;
        self->list_ = nullptr;
        self->updateChip();
        if (self->onClose_)
            self->onClose_();
    });
    search_->setFocus();
}

void CountryPill::closeMenu() {
    if (menu_)
        menu_->close();
}

// Rebuilds the rows from the countries, the selection and the search text. Without an open menu
// there is no list, and the call does nothing.
void CountryPill::fillMenu() {
    if (!list_)
        return;
    // Needed for correctness: a new row gets its code before its tick, so the change handler would
    // take a selected country for an unticked one and remove it from the selection.
    const QSignalBlocker blocker(list_);
    list_->clear();
    QHash<QString, int> counts;
    for (const auto& each : countries_)
        counts.insert(each.code, each.count);
    // Trimmed and lowercased, so " De" searches for "de".
    const QString query = search_ ? search_->text().trimmed().toLower() : QString();
    for (const auto& code : regionCandidates(countries_, selected_, query)) {
        // A code without a known name is shown as the code itself.
        QString text = flagOf(code) + QStringLiteral("  ") + countryName(code).value_or(code);
        // A code that is not among the countries gets no number rather than a zero.
        if (counts.contains(code))
            text += QStringLiteral("   ") + QString::number(counts.value(code));
        auto* item = new QListWidgetItem(text, list_);
        item->setData(Qt::UserRole, code);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(selected_.contains(code) ? Qt::Checked : Qt::Unchecked);
    }
}

QuickTestSwitch::QuickTestSwitch(platform::ProviderContainer& container, const Translations& texts, bool value,
                                 std::function<void(bool)> onChanged, QWidget* parent)
    : QFrame(parent), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("quickTest"));
    const auto& t = texts.dialogs().keepTop();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    auto* row = new QHBoxLayout;
    row->addWidget(glyphLabel(Glyph::speed));
    auto* words = new QVBoxLayout;
    words->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(t.quick()));
    auto* helpButton = material::iconButton(Glyph::helpOutline, t.quickHelp());
    helpButton->setObjectName(QStringLiteral("quickHelp"));
    helpButton_ = helpButton;
    titleRow->addWidget(helpButton);
    titleRow->addStretch(1);
    words->addLayout(titleRow);
    auto* hint = new QLabel(t.quickHint());
    hint->setForegroundRole(QPalette::PlaceholderText);
    words->addWidget(hint);
    row->addLayout(words, 1);
    toggle_ = material::switchToggle();
    toggle_->setObjectName(QStringLiteral("quickSwitch"));
    toggle_->setChecked(value);
    // clicked fires for the user's own clicks and not for setChecked(), so setValue() is not
    // reported back.
    connect(toggle_, &QCheckBox::clicked, this, [this](bool on) { onChanged_(on); });
    row->addWidget(toggle_);
    column->addLayout(row);

    help_ = new QWidget;
    help_->setObjectName(QStringLiteral("quickHelpBox"));
    auto* lines = new QVBoxLayout(help_);
    lines->setContentsMargins(30, 4, 0, 4);
    for (const auto& [glyph, text] : {std::pair{Glyph::history, t.quickFirst()}, std::pair{Glyph::timerOff, t.quickStop()},
                                      std::pair{Glyph::newReleases, t.quickNew()}}) {
        auto* line = new QHBoxLayout;
        line->addWidget(glyphLabel(glyph, 16));
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        line->addWidget(label, 1);
        lines->addLayout(line);
    }
    column->addWidget(help_);
    helpReveal_ = new HeightReveal(container, help_, helpTime, false);
    connect(helpButton, &QToolButton::clicked, this, [this] { toggleHelp(); });
}

// The icon is picked after the switch, from the state the reveal then reports, so button and box
// agree.
void QuickTestSwitch::toggleHelp() {
    helpReveal_->setOpen(!helpReveal_->isOpen());
    helpButton_->setIcon(AppIcons::icon(helpReveal_->isOpen() ? Glyph::help : Glyph::helpOutline));
}

void QuickTestSwitch::setValue(bool value) {
    toggle_->setChecked(value);
}

// Makes the rest of the row clickable, since labels let mouse events through to the frame. Unlike
// a click on the switch itself, this reports the opposite value and leaves the switch as it is
// until setValue() is called. Letting go outside the frame cancels the click.
void QuickTestSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        onChanged_(!toggle_->isChecked());
    QFrame::mouseReleaseEvent(event);
}
