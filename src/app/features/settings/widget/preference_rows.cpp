/*
 * Draws the rows of the option pages and turns taps and keys into actions. PreferenceRow paints
 * itself and emits activated(); the other kinds build on that signal, SettingsSection by pushing
 * its route and switchPreferenceRow() by clicking the switch inside the row. A switch follows its
 * stored preference through a subscription, so its state comes from the provider and not from the
 * click. Icons and chevrons are pixmaps with fixed colours, which is why changeEvent() draws them
 * anew.
 */
#include "features/settings/widget/preference_rows.h"

#include "features/settings/widget/leading_label.h"

#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/dialog_route.h"
#include "core/theme/widget/material_controls.h"
#include "features/settings/model/settings_rows_logic.h"
#include "features/settings/widget/region_flag.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int iconSize = 24;

} // namespace

PreferenceRow::PreferenceRow(Glyph glyph, const QString& title, QWidget* parent)
    : QWidget(parent)
    , glyph_(glyph) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(56);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    icon_ = new QLabel(this);
    icon_->setFixedSize(iconSize, iconSize);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new LeadingLabel(title, this);
    title_->setObjectName(u"title"_s);
    // Plain text keeps a title or subtitle containing "<" or "&" from being read as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    title_->setFont(titleFont);
    subtitle_ = new LeadingLabel(QString(), this);
    subtitle_->setObjectName(u"subtitle"_s);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    subtitle_->setVisible(false);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    layout->addLayout(texts, 1);
    trailing_ = new QHBoxLayout;
    trailing_->setSpacing(8);
    layout->addLayout(trailing_);
    setGlyph(glyph);
    setAccessibleName(title);
}

// The pixmap is made for the present enabled state and pixel ratio, so changeEvent() calls this
// again when the state changes. It also brings back an icon hidden by setNoIcon().
void PreferenceRow::setGlyph(Glyph glyph) {
    glyph_ = glyph;
    icon_->setVisible(true);
    icon_->setPixmap(AppIcons::icon(glyph).pixmap(QSize(iconSize, iconSize), devicePixelRatioF(),
                                                  isEnabled() ? QIcon::Normal : QIcon::Disabled));
}

void PreferenceRow::setNoIcon() {
    // Clearing the glyph matters as much as hiding the label: otherwise the next palette or
    // enabled change would call setGlyph() and show the icon again.
    glyph_.reset();
    icon_->setVisible(false);
}

void PreferenceRow::setTitle(const QString& title) {
    title_->setText(title);
    setAccessibleName(title);
}

// An empty subtitle hides its label, so the title is centred alone without a blank line beneath
// it.
void PreferenceRow::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
    setAccessibleDescription(subtitle);
}

void PreferenceRow::setSubtitleRole(QPalette::ColorRole role) {
    subtitle_->setForegroundRole(role);
}

QString PreferenceRow::title() const {
    return title_->text();
}

QString PreferenceRow::subtitle() const {
    return subtitle_->text();
}

void PreferenceRow::addTrailing(QWidget* view) {
    view->setParent(this);
    trailing_->addWidget(view, 0, Qt::AlignVCenter);
}

// The release must fall inside the row, so a press can be called off by sliding away before
// letting go.
void PreferenceRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        Q_EMIT activated();
}

// Return and the keypad's Enter are separate keys in Qt, hence both. Other keys go to the base
// class, which lets the parent handle them.
void PreferenceRow::keyPressEvent(QKeyEvent* event) {
    if (isEnabled() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        Q_EMIT activated();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Focus wins over hover: a row with both is tinted at 10 percent, not 16. Tinting with the text
// colour darkens a light theme and lightens a dark one.
void PreferenceRow::paintEvent(QPaintEvent*) {
    if (!isEnabled() || (!hovered_ && !hasFocus()))
        return;
    QPainter painter(this);
    QColor state = palette().color(QPalette::WindowText);
    state.setAlphaF(hasFocus() ? 0.10f : 0.06f);
    painter.fillRect(rect(), state);
}

void PreferenceRow::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void PreferenceRow::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void PreferenceRow::changeEvent(QEvent* event) {
    if ((event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) && glyph_)
        setGlyph(*glyph_);
    QWidget::changeEvent(event);
}

SettingsSection::SettingsSection(platform::ProviderContainer& container, Glyph glyph, const QString& title,
                                 QString routeName, QWidget* parent)
    : PreferenceRow(glyph, title, parent)
    , routeName_(std::move(routeName)) {
    // Uses the member, since the parameter has already been moved from.
    setObjectName(u"section_"_s + routeName_);
    chevron_ = new QLabel;
    chevron_->setObjectName(u"chevron"_s);
    addTrailing(chevron_);
    paintChevron();
    // The router is read at each tap, so the row uses the one present then, and a tap does nothing
    // while there is none. The container is held by reference and must outlive the row.
    connect(this, &PreferenceRow::activated, this, [&container, this] {
        if (platform::Router* router = container.read(appRouterNotifierProvider))
            platform::startDetached(router->pushNamed(routeName_));
    });
}

SwitchPreferenceWidget::SwitchPreferenceWidget(platform::ProviderContainer& container, const Option& option,
                                               QWidget* parent, Change change)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toggle_ = material::switchToggle(this);
    toggle_->setObjectName(option.name());
    layout->addWidget(toggle_);
    // Fires at once, so the switch has the stored state from the start. setChecked() does not emit
    // clicked, so following the preference never writes it back.
    subscription_ = container.listen(
        option, [this](bool on) { toggle_->setChecked(on); }, {.fireImmediately = true});
    // The handler keeps a pointer to the option, not a copy, so the option must outlive this
    // widget.
    connect(toggle_, &QCheckBox::clicked, this,
            [this, &container, option = &option, change = std::move(change)](bool on) {
                // The switch shows the stored value; a refused write puts it back.
                toggle_->setChecked(container.read(*option));
                // With false stored, a click turns the switch on, the line above turns it back
                // off, and update(true) starts. Once true is stored, the subscription turns it on;
                // if the write is refused, it is already right.
                platform::startDetached(change ? change(on) : container.notifier(*option).update(on));
            });
}

PreferenceRow* switchPreferenceRow(platform::ProviderContainer& container,
                                   const PreferencesNotifier<bool>::Provider& option, Glyph glyph,
                                   const QString& title, QWidget* parent) {
    auto* row = new PreferenceRow(glyph, title, parent);
    // The suffix keeps the row's object name apart from that of the switch, which is the option's
    // own name.
    row->setObjectName(option.name() + u"Row"_s);
    auto* control = new SwitchPreferenceWidget(container, option);
    row->addTrailing(control);
    // click() acts like a real click and emits clicked, so a tap on the row is stored the same way
    // as one on the switch.
    QObject::connect(row, &PreferenceRow::activated, control->toggle(), [toggle = control->toggle()] {
        toggle->click();
    });
    return row;
}

// The chevron is a picture in the palette's colour of the moment: drawn again when the theme changes, or it
// keeps the light theme's dark grey on a dark page.
void SettingsSection::paintChevron() {
    const Glyph glyph = layoutDirection() == Qt::RightToLeft ? Glyph::chevronLeft : Glyph::chevronRight;
    const QColor color = AppIcons::roleColor(palette(), IconRole::onSurfaceVariant);
    chevron_->setPixmap(AppIcons::icon(glyph, color).pixmap(QSize(24, 24), devicePixelRatioF()));
}

void SettingsSection::changeEvent(QEvent* event) {
    PreferenceRow::changeEvent(event);
    // The direction counts too, because it decides which way the chevron points.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        paintChevron();
}

namespace preference_rows {

QString flagOf(const QString& label) {
    return settings_rows::flagCodeByTitle(label).value_or(QString());
}

// Safe to call on each value change: an existing flag is found by its type among the row's direct
// children and reused. Going from a label with a flag to one without deletes it, and deleting null
// does nothing when there was none.
void showFlag(PreferenceRow* row, const QString& label) {
    auto* flag = row->findChild<RegionFlag*>(QString(), Qt::FindDirectChildrenOnly);
    const QString code = flagOf(label);
    if (code.isEmpty()) {
        delete flag;
        return;
    }
    if (!flag) {
        flag = new RegionFlag(code, 40, 6);
        row->addTrailing(flag);
    }
    flag->setCode(code);
}

} // namespace preference_rows
