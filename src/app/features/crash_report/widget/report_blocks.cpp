/*
 * Paints and lays out the building blocks of the report dialog: selectable destination tiles,
 * numbered step tiles, a checklist, the collapsible crash text, and small chips and hints. They
 * hold display state only: the owner pushes values in through setSelected, layoutFor, set or
 * setProgress, and clicks go back through the callbacks it handed over. Step tiles and checklist
 * rows both stack a Mark and a ProgressRing on one spot and show the ring while the state is
 * working, the mark otherwise. The checklist also advances by its own timer, which feeds the
 * reported progress to pacer_.
 */
#include "features/crash_report/widget/report_blocks.h"

#include "core/theme/widget/current_scheme.h"
#include "core/theme/widget/material_controls.h"
#include "core/widget/progress_ring.h"
#include "features/crash_report/widget/report_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using report_style::withAlpha;

namespace report_blocks {

namespace {

constexpr Glyph sparkleGlyph = Glyph(0xe65f);  // auto_awesome
constexpr Glyph fileGlyph = Glyph(0xe24d);     // insert_drive_file
constexpr Glyph emptyCircle = Glyph(0xe836);   // radio_button_unchecked

// Judges by the window colour in use, not by a theme setting. Lightness runs from 0 to 255:
// #1E1E1E has 30 and counts as dark, white has 255 and counts as light.
bool isDark(const QWidget& w) {
    return w.palette().color(QPalette::Window).lightness() < 128;
}

// The warning colour: Material amber 300 on dark, orange 800 on light.
QColor warningColor(const QWidget& w) {
    return isDark(w) ? QColor(0xFF, 0xD5, 0x4F) : QColor(0xEF, 0x6C, 0x00);
}

// A round mark painted from a state: the step tiles' 28 px marks and the checklist's 16 px marks.
class Mark : public QWidget {
public:
    // small selects the way of painting and is independent of size, so a caller has to pass a
    // matching pair.
    Mark(int size, bool small, QWidget* parent = nullptr)
        : QWidget(parent)
        , small_(small) {
        setFixedSize(size, size);
    }
    // Stores the values and asks for a repaint. The number shows up only on large marks that are
    // neither done nor failed.
    void set(StepState state, int number) {
        state_ = state;
        number_ = number;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto scheme = currentScheme(palette());
        // Drawn 1 px inside the widget, so the antialiased edge of the circle is not cut off.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        // Each branch of the small form returns, so the filled circle and the number below belong
        // to the large form. Waiting, active and working all look like an empty circle here.
        if (small_) {
            switch (state_) {
            case StepState::done:
                AppIcons::icon(Glyph::checkCircle, scheme.tertiary).paint(&p, rect());
                return;
            case StepState::failed:
                AppIcons::icon(Glyph::warning, warningColor(*this)).paint(&p, rect());
                return;
            default:
                AppIcons::icon(emptyCircle, scheme.outline).paint(&p, rect());
                return;
            }
        }
        QColor fill;
        QColor content;
        switch (state_) {
        case StepState::done:
            fill = scheme.primary;
            content = scheme.onPrimary;
            break;
        case StepState::failed:
            fill = scheme.error;
            content = scheme.onError;
            break;
        case StepState::active:
            fill = scheme.primaryContainer;
            content = scheme.onPrimaryContainer;
            break;
        // Waiting and working end up here. A working mark is not seen in practice, as the step
        // tile hides it and shows its spinner.
        default:
            fill = scheme.surfaceContainerHighest;
            content = scheme.onSurfaceVariant;
            break;
        }
        p.setBrush(fill);
        p.drawEllipse(box);
        if (state_ == StepState::done || state_ == StepState::failed) {
            // On a 28 px mark the circle is 26 px wide, and the 6 px inset on each side leaves a
            // 14 px icon.
            AppIcons::icon(state_ == StepState::done ? Glyph::check : Glyph::close, content)
                .paint(&p, box.adjusted(6, 6, -6, -6).toRect());
            return;
        }
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(content);
        p.drawText(box, Qt::AlignCenter, QString::number(number_));
    }

private:
    bool small_;
    StepState state_ = StepState::waiting;
    int number_ = 0;
};

// role says where the colour is read from; it is written to WindowText in any case, since that is
// what a label draws its text with. The parent's palette is the source because the label's own
// WindowText was overwritten by earlier calls: a title once greyed for waiting would otherwise
// stay grey. alpha replaces the colour's own alpha, it does not multiply it.
void setOpacity(QLabel* label, QPalette::ColorRole role, qreal alpha, const QColor& override = {}) {
    QPalette pal = label->palette();
    QColor c = override.isValid() ? override : label->parentWidget() ? label->parentWidget()->palette().color(role)
                                                                      : label->palette().color(role);
    c.setAlphaF(float(alpha));
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
}

} // namespace

// Being checkable, the tile flips its own checked state on a click before clicked is sent. It is
// not auto-exclusive, so the choice among tiles is brought in line by
// DestinationPicker::setSelected.
DestinationTile::DestinationTile(Glyph glyph, const QString& label, std::optional<QString> badge, QWidget* parent)
    : QAbstractButton(parent)
    , glyph_(glyph)
    , badge_(std::move(badge)) {
    setText(label);
    setCheckable(true);
    setAutoExclusive(false);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void DestinationTile::setSelected(bool selected) {
    setChecked(selected);
    update();
}

void DestinationTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto scheme = currentScheme(palette());
    const bool on = isChecked();
    // Without an action a tile that is not selected is dimmed.
    if (!isEnabled() && !on)
        p.setOpacity(0.45);
    // The card leaves the top 12 px of the widget free, because the badge sticks out above it.
    const QRectF card = QRectF(rect()).adjusted(2, 12, -2, -2);
    // A wide translucent rim behind the card, drawn first so that the card covers its middle.
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(scheme.primary, 0.12));
        p.drawRoundedRect(card.adjusted(-2, 0, 2, 2), 16, 16);
    }
    p.setPen(on ? QPen(scheme.primary, 2) : QPen(scheme.outlineVariant, 1));
    p.setBrush(on ? scheme.primaryContainer : scheme.surfaceContainerLow);
    p.drawRoundedRect(card.adjusted(1, 1, -1, -1), 14, 14);
    if (hasFocus()) {
        p.setPen(QPen(scheme.secondary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(-1, -1, 1, 1), 16, 16);
    }
    const int iconSize = on ? 27 : 24; // 112 % when chosen
    const QColor content = on ? scheme.onPrimaryContainer : scheme.onSurface;
    // Centred across the card, 14 px below its top. The text box starts 46 px below the top, so
    // even the 27 px icon, ending at 41, stays clear of it.
    const QRect icon(int(card.center().x()) - iconSize / 2, int(card.top()) + 14, iconSize, iconSize);
    AppIcons::icon(glyph_, content).paint(&p, icon);
    QFont f = font();
    f.setWeight(on ? QFont::Bold : QFont::Medium);
    // One line, scaled down to fit.
    const QRectF textBox(card.left() + 6, card.top() + 46, card.width() - 12, 22);
    // Goes down in half points until the label fits: 10, 9.5, 9 and so on. The bound of 6 pt ends
    // the loop for a label that never fits, and also for a font set in pixels, whose point size is
    // reported as -1.
    while (QFontMetricsF(f).horizontalAdvance(text()) > textBox.width() && f.pointSizeF() > 6)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    p.setFont(f);
    p.setPen(content);
    p.drawText(textBox, Qt::AlignCenter, text());
    if (badge_) {
        QFont bf = font();
        bf.setPointSizeF(bf.pointSizeF() * 0.8);
        bf.setBold(true);
        const QFontMetricsF fm(bf);
        // The 30 px on top of the text are 22 px in front of it for the icon and its gaps, 6 px
        // behind it and 2 px to spare against rounding.
        const qreal w = fm.horizontalAdvance(*badge_) + 30;
        // The pill is 20 px high and starts 10 px above the card, so it straddles the card's top
        // edge and stays 2 px inside the widget.
        const QRectF pill(card.center().x() - w / 2, card.top() - 10, w, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary);
        p.drawRoundedRect(pill, 10, 10);
        AppIcons::icon(sparkleGlyph, scheme.onPrimary).paint(&p, QRect(int(pill.left()) + 7, int(pill.top()) + 3, 14, 14));
        p.setFont(bf);
        p.setPen(scheme.onPrimary);
        p.drawText(pill.adjusted(22, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, *badge_);
    }
}

DestinationPicker::DestinationPicker(std::vector<DestinationOption> options, ReportChannel recommended,
                                     const QString& recommendedLabel, std::function<void(ReportChannel)> onSelected,
                                     QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
    , grid_(new QGridLayout(this)) {
    setObjectName(QStringLiteral("destinations"));
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(18 - 12); // the tiles keep 12 px above their cards for the badge
    for (const auto& option : options_) {
        // Made without a parent; the tile gets one when layoutFor puts it into the grid.
        auto* tile = new DestinationTile(option.glyph, option.label,
                                         option.channel == recommended ? std::optional(recommendedLabel) : std::nullopt);
        tile->setObjectName(QStringLiteral("destination%1").arg(int(option.channel)));
        // Without a callback the tiles are for display only: all are disabled, and paintEvent dims
        // those not selected.
        tile->setEnabled(bool(onSelected));
        // The callback and the channel are captured by value, as both the parameter and the loop
        // variable are gone when a click comes.
        connect(tile, &QAbstractButton::clicked, this, [onSelected, channel = option.channel] {
            if (onSelected)
                onSelected(channel);
        });
        tiles_.push_back(tile);
    }
    // Places the tiles for a wide window first, so that they are in the grid before the owner
    // knows the real width and calls layoutFor with it.
    layoutFor(1000);
}

void DestinationPicker::setSelected(ReportChannel channel) {
    // tiles_ and options_ run in step: index i means the same destination in both. A channel that
    // is not among the options leaves all tiles unselected.
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setSelected(options_[i].channel == channel);
}

// Rearranges the tiles for a window width. It returns early while the number per row stays the
// same, so it is cheap to call on each resize. That number is used as a divisor below and must be
// at least 1.
void DestinationPicker::layoutFor(int windowWidth) {
    const int perRow = report_flow::tilesPerRow(int(options_.size()), windowWidth);
    if (perRow == perRow_)
        return;
    perRow_ = perRow;
    // Takes the tiles out of the grid only; they stay children of the picker and keep their state.
    for (auto* tile : tiles_)
        grid_->removeWidget(tile);
    // A grid does not give up columns it once had. Going from four per row to two, columns 2 and 3
    // would keep their stretch and hold half the width empty.
    for (int c = 0; c < grid_->columnCount(); ++c)
        grid_->setColumnStretch(c, 0);
    // With three per row, the tile at index 4 goes to row 1, column 1.
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        grid_->addWidget(tiles_[i], int(i) / perRow, int(i) % perRow);
    // Equal columns, so a short last row keeps the width of a full one.
    for (int c = 0; c < perRow; ++c)
        grid_->setColumnStretch(c, 1);
}

// Gives null for a channel that is not offered, so the caller has to check.
DestinationTile* DestinationPicker::tile(ReportChannel channel) const {
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        if (options_[i].channel == channel)
            return tiles_[i];
    return nullptr;
}

StepTile::StepTile(int number, QWidget* parent)
    : QWidget(parent)
    , number_(number) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto* markBox = new QWidget;
    markBox->setFixedSize(28, 28);
    // Mark and spinner share the 28 px box. The spinner of 22 px sits 3 px in from each side, and
    // set shows one of the two.
    auto* mark = new Mark(28, false, markBox);
    // Mark is known in this source file alone, so set casts mark_ back. That cast holds as long as
    // nothing but a Mark is stored here.
    mark_ = mark;
    spinner_ = new ProgressRing(22, 2.5, markBox);
    spinner_->move(3, 3);
    row->addWidget(markBox, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    title_ = report_style::label(QString(), 1.05);
    title_->setObjectName(QStringLiteral("title"));
    subtitle_ = report_style::label(QString(), 0.9);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    column->addWidget(title_);
    column->addWidget(subtitle_);
    // The chip is built once with an empty name; chipText_ receives its label, so set can change
    // the name later without a new chip.
    chip_ = fileChip(QString(), &chipText_);
    column->addWidget(chip_, 0, Qt::AlignLeading);
    actions_ = new QWidget;
    auto* actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(0, 4, 0, 0);
    actionRow->setSpacing(8);
    column->addWidget(actions_);
    row->addLayout(column, 1);
}

// Takes the complete look of the step on each call, so nothing of the previous state has to be
// undone by the caller. Without a file name the chip is hidden and keeps its old text unseen.
void StepTile::set(const QString& title, const QString& subtitle, StepState state,
                   const std::optional<QString>& fileName, const std::vector<StepAction>& actions) {
    state_ = state;
    static_cast<Mark*>(mark_)->set(state, number_);
    mark_->setVisible(state != StepState::working);
    spinner_->setVisible(state == StepState::working);
    spinner_->setValue(std::nullopt);
    title_->setText(title);
    // Starts from the label's present font and changes the weight alone, which keeps the scaled
    // size given at creation.
    QFont f = title_->font();
    f.setWeight(state == StepState::active ? QFont::DemiBold : QFont::Normal);
    title_->setFont(f);
    const auto scheme = currentScheme(palette());
    // An invalid colour stands for "no override", so setOpacity falls back to the parent's normal
    // text colour.
    setOpacity(title_, QPalette::WindowText, 1.0,
               state == StepState::waiting ? palette().color(QPalette::PlaceholderText) : QColor());
    subtitle_->setText(subtitle);
    setOpacity(subtitle_, QPalette::PlaceholderText, 1.0, state == StepState::failed ? scheme.error : QColor());
    chip_->setVisible(fileName.has_value());
    if (fileName)
        chipText_->setText(*fileName);
    // The actions are made anew: their enabling and emphasis change with the state.
    auto* row = static_cast<QHBoxLayout*>(actions_->layout());
    // The row also holds the stretch from the last call, an item without a widget. Buttons are
    // hidden at once but deleted later, because this may run inside the click handler of one of
    // them. takeAt passes ownership of the item to the caller, hence the delete.
    while (auto* item = row->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const auto& action : actions) {
        auto* button = material::button(action.label, action.primary ? material::Kind::filled : material::Kind::outlined,
                                        action.glyph);
        button->setObjectName(action.objectName);
        // An action without a run function is still shown, but disabled.
        button->setEnabled(bool(action.run));
        // The function is copied into the handler, since the actions belong to the caller and need
        // not outlive this call.
        if (action.run)
            connect(button, &QPushButton::clicked, this, [run = action.run] { run(); });
        row->addWidget(button);
        button->show();
    }
    // Keeps the buttons together at the leading edge.
    row->addStretch();
    // An empty row is hidden as a whole, so that its top margin and the column's spacing take no
    // room.
    actions_->setVisible(!actions.empty());
}

// pacer_ counts steps_, not the parameter that has just been moved from. Members are initialised
// in the order of their declaration, so steps_ has to be declared before pacer_.
ScrubChecklist::ScrubChecklist(QStringList steps, QString notEncryptedLabel, QWidget* parent)
    : QWidget(parent)
    , steps_(std::move(steps))
    , notEncrypted_(std::move(notEncryptedLabel))
    , pacer_(int(steps_.size())) {
    setObjectName(QStringLiteral("scrubChecklist"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    for (const auto& step : steps_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* markBox = new QWidget;
        markBox->setFixedSize(16, 16);
        auto* mark = new Mark(16, true, markBox);
        auto* spinner = new ProgressRing(14, 2, markBox);
        spinner->move(1, 1);
        spinner->setColors(currentScheme(palette()).tertiary, {});
        spinner->hide();
        // The ring is hung on its mark as a property, so redraw can find the partner of a mark
        // without a further list.
        mark->setProperty("spinner", QVariant::fromValue<QObject*>(spinner));
        auto* label = report_style::label(step, 0.9);
        row->addWidget(markBox);
        row->addWidget(label, 1);
        column->addLayout(row);
        // marks_, labels_ and steps_ share one index per row; redraw relies on this.
        marks_.push_back(mark);
        labels_.push_back(label);
    }
    // The timer starts right away, before any progress is known, and runs until the pacer reports
    // that it has finished.
    timer_.setInterval(int(report_flow::checklistTick.count()));
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start();
    redraw();
}

// Keeps the latest report for the next ticks. Only redraw runs here, the pacer itself moves on in
// tick.
void ScrubChecklist::setProgress(int reached, bool done, bool encrypted) {
    reached_ = reached;
    done_ = done;
    encrypted_ = encrypted;
    redraw();
}

// Once stopped, the timer is not started again, so a checklist serves one run;
// ReportDialog::prepare makes a new one each time. The redraw after the stop brings the last state
// on screen.
void ScrubChecklist::tick() {
    if (!pacer_.tick(reached_, done_))
        timer_.stop();
    redraw();
}

// encrypted_ is applied when the state is asked for, so a changed value shows at the next redraw
// without a tick.
StepState ScrubChecklist::stateOf(int i) const {
    return pacer_.stateOf(i, encrypted_);
}

// The index is not checked: it must lie between 0 and the number of steps minus one.
QString ScrubChecklist::labelOf(int i) const {
    return labels_[std::size_t(i)]->text();
}

void ScrubChecklist::redraw() {
    const auto scheme = currentScheme(palette());
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        const StepState state = stateOf(int(i));
        auto* mark = static_cast<Mark*>(marks_[i]);
        // The property holds a plain QObject pointer, and the cast is valid because the
        // constructor stores a ProgressRing there.
        auto* spinner = static_cast<ProgressRing*>(mark->property("spinner").value<QObject*>());
        mark->set(state, int(i) + 1);
        mark->setVisible(state != StepState::working);
        spinner->setVisible(state == StepState::working);
        auto* label = labels_[i];
        // A failed row swaps its step text for the warning. In the other states the text is taken
        // from steps_ again, so a row can also return from failed.
        label->setText(state == StepState::failed ? notEncrypted_ : steps_[int(i)]);
        QFont f = label->font();
        f.setWeight(state == StepState::failed || state == StepState::working ? QFont::DemiBold : QFont::Normal);
        label->setFont(f);
        // Three levels: the warning colour for failed, the normal text colour for working, and the
        // muted placeholder colour for the rest.
        QColor c = state == StepState::failed    ? warningColor(*this)
                   : state == StepState::working ? palette().color(QPalette::WindowText)
                                                 : palette().color(QPalette::PlaceholderText);
        // A waiting row is shown at 45 %.
        if (state == StepState::waiting)
            c.setAlphaF(0.45f);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, c);
        label->setPalette(pal);
        Q_UNUSED(scheme);
    }
}

CrashBox::CrashBox(const CrashExcerpt& crash, const QString& showMore, const QString& showLess, QWidget* parent)
    : QFrame(parent)
    , crash_(crash)
    , more_(showMore)
    , less_(showLess) {
    setObjectName(QStringLiteral("crashBox"));
    material::setKind(this, material::Kind::card);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 6);
    column->setSpacing(6);
    headline_ = new QLabel;
    headline_->setObjectName(QStringLiteral("headline"));
    // A label guesses the format by itself, and crash text such as vector<int> could pass for
    // markup and lose its brackets.
    headline_->setTextFormat(Qt::PlainText);
    headline_->setWordWrap(true);
    // Symbols and paths read from left to right even when the interface runs the other way.
    headline_->setLayoutDirection(Qt::LeftToRight);
    QFont f = report_style::mono(headline_->font());
    f.setBold(true);
    headline_->setFont(f);
    QPalette pal = headline_->palette();
    pal.setColor(QPalette::WindowText, currentScheme(palette()).error);
    headline_->setPalette(pal);
    column->addWidget(headline_);
    details_ = new QPlainTextEdit(report_flow::crashDetails(crash));
    details_->setObjectName(QStringLiteral("details"));
    details_->setReadOnly(true);
    // A long line stays one line and scrolls sideways, which keeps the rows of the details apart.
    details_->setLineWrapMode(QPlainTextEdit::NoWrap);
    details_->setLayoutDirection(Qt::LeftToRight);
    details_->setFont(report_style::mono(details_->font()));
    details_->setMaximumHeight(220);
    details_->hide();
    column->addWidget(details_);
    toggle_ = material::button(more_, material::Kind::text);
    toggle_->setObjectName(QStringLiteral("toggle"));
    connect(toggle_, &QPushButton::clicked, this, [this] { toggle(); });
    column->addWidget(toggle_, 0, Qt::AlignTrailing);
    // Starts as expanded so that the toggle below turns it into collapsed. The first display thus
    // takes the same path as a click and gets the shortened headline and the button text.
    expanded_ = true;
    toggle();
}

// Switches between the full and the shortened view. crash_.headline is never altered, so expanding
// brings the whole text back.
void CrashBox::toggle() {
    expanded_ = !expanded_;
    details_->setVisible(expanded_);
    toggle_->setText(expanded_ ? less_ : more_);
    if (expanded_) {
        headline_->setText(crash_.headline);
        return;
    }
    // At most four lines, ending with an ellipsis.
    const QFontMetrics fm(headline_->font());
    // The constructor calls this before the label has been laid out, so its width may mean little
    // yet; at least 200 px are assumed.
    const int width = std::max(200, headline_->width());
    QString text = crash_.headline;
    const int limit = fm.lineSpacing() * 4;
    // Cuts a tenth per round, so 300 characters become 270, then 243, and long headlines need few
    // measurements. The minimum of 1 matters below ten characters, where a tenth rounds to 0 and
    // the loop would not end. The height of 100000 keeps the rectangle from limiting the measured
    // text.
    while (!text.isEmpty() &&
           fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere, text).height() > limit)
        text.chop(std::max<qsizetype>(1, text.size() / 10));
    // The ellipsis is added only if something was cut off.
    headline_->setText(text == crash_.headline ? text : text + QStringLiteral("…"));
}

// Builds the chip without a parent, so the caller has to put it into a layout. text may be null;
// otherwise it receives the name label, which belongs to the chip.
QWidget* fileChip(const QString& name, QLabel** text) {
    // The colours come from a function that is given the widget, so they are worked out from its
    // palette instead of being fixed here.
    auto* chip = new report_style::TintedBox(
        [](const QWidget& w) {
            const auto scheme = currentScheme(w.palette());
            return std::pair{scheme.surfaceContainerHigh, scheme.outlineVariant};
        },
        8);
    chip->setObjectName(QStringLiteral("fileChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(AppIcons::icon(fileGlyph, IconRole::onSurfaceVariant).pixmap(14, 14));
    row->addWidget(icon);
    auto* label = new QLabel(name);
    label->setObjectName(QStringLiteral("fileName"));
    label->setTextFormat(Qt::PlainText);
    label->setLayoutDirection(Qt::LeftToRight);
    QFont f = report_style::mono(label->font());
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    // Caps the width, so a long file name cannot push the dialog wider.
    label->setMaximumWidth(360);
    row->addWidget(label);
    if (text)
        *text = label;
    // The chip may shrink but does not grow beyond its content, so it hugs the name instead of
    // filling the row.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

QWidget* hint(Glyph glyph, const QString& text) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(AppIcons::icon(glyph, IconRole::onSurfaceVariant).pixmap(16, 16));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = report_style::label(text, 0.9, false, true);
    label->setObjectName(QStringLiteral("hint"));
    // The text takes the rest of the width and may wrap. Icon and text are both aligned to the
    // top, so the icon stays beside the first line.
    row->addWidget(label, 1, Qt::AlignTop);
    return box;
}

} // namespace report_blocks
