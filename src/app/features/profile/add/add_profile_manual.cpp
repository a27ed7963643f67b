/*
 * Builds the form for adding a profile by hand and hands the checked input to the add-profile
 * notifier. The button and the return key in either field lead to add(), which goes on only if
 * validated() returns an input. The switch that disables automatic updates folds the interval
 * section away with an animation, and a slider in that section sets the interval. An event filter
 * changes what the up and down keys do on that slider.
 */
#include "features/profile/add/add_profile_manual.h"

#include "async/detached.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/utils/validators.h"
#include "features/profile/add/add_profile_rules.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "core/theme/widget/material_controls.h"
#include "features/profile/widget/profile_look.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Starts hidden and takes no room in the layout until validated() shows it. The error colour comes
// from the parent's palette at creation and is not refreshed here if the palette changes later.
QLabel* errorLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, profile_look::schemeOf(parent->palette()).error);
    label->setPalette(p);
    label->hide();
    return label;
}

} // namespace

// Builds the form from top to bottom; the order in which items are added to the layout is the
// order on screen.
AddProfileManual::AddProfileManual(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container) {
    setObjectName(u"addProfileManual"_s);
    const auto t = dialog_support::textsOf(container);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(t->common().manually(), this);
    title->setFont(profile_look::font(font(), 22, 400));
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(u"close"_s);
    close->setAutoRaise(true);
    close->setIcon(AppIcons::icon(Glyph::close));
    close->setToolTip(t->common().close());
    close->setAccessibleName(t->common().close());
    connect(close, &QToolButton::clicked, this,
            [this] { container_.notifier(addProfilePageNotifierProvider).goOptions(); });
    header->addWidget(close);
    layout->addLayout(header);

    const auto& form = t->pages().profileDetails().form();
    // Adds a caption, an input and its error label as one group and stores the last two through
    // the reference parameters, which is how name_, nameError_, url_ and urlError_ get their
    // values. The error label's object name is derived from the field's: "url" gives "urlError".
    auto field = [&](const QString& label, const QString& hint, const QString& name, QLineEdit*& edit, QLabel*& error) {
        auto* caption = new QLabel(label, this);
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        edit->setAccessibleName(label);
        caption->setBuddy(edit);
        error = errorLabel(this);
        error->setObjectName(name + u"Error"_s);
        layout->addWidget(caption);
        layout->addWidget(edit);
        layout->addWidget(error);
    };
    field(t->common().name(), form.nameHint(), u"name"_s, name_, nameError_);
    field(t->common().url(), form.urlHint(), u"url"_s, url_, urlError_);

    auto* switchRow = new QHBoxLayout;
    auto* switchLabel = new QLabel(form.disableAutoUpdate(), this);
    switchRow->addWidget(switchLabel, 1);
    disableAutoUpdate_ = material::switchToggle(this);
    disableAutoUpdate_->setObjectName(u"disableAutoUpdate"_s);
    disableAutoUpdate_->setAccessibleName(form.disableAutoUpdate());
    switchLabel->setBuddy(disableAutoUpdate_);
    switchRow->addWidget(disableAutoUpdate_);
    layout->addLayout(switchRow);

    // The divider, the caption row and the slider share one widget, so a single height limit can
    // fold all of them together.
    intervalSection_ = new QWidget(this);
    auto* section = new QVBoxLayout(intervalSection_);
    section->setContentsMargins(0, 0, 0, 0);
    auto* divider = new QFrame(intervalSection_);
    divider->setFrameShape(QFrame::HLine);
    section->addWidget(divider);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(form.autoUpdateInterval(), intervalSection_), 1);
    intervalValue_ = new QLabel(intervalSection_);
    intervalValue_->setObjectName(u"intervalValue"_s);
    intervalValue_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // Room for the longest text, so the row does not jump while the slider moves.
    intervalValue_->setMinimumWidth(intervalValue_->fontMetrics().horizontalAdvance(
        add_profile::intervalText(95, *dialog_support::textsOf(container)) + u"  "_s));
    row->addWidget(intervalValue_);
    section->addLayout(row);
    interval_ = new QSlider(Qt::Horizontal, intervalSection_);
    interval_->setObjectName(u"interval"_s);
    // The value counts hours, and 0 stands for no interval chosen, which validated() leaves out of
    // the override.
    interval_->setRange(0, 96);
    interval_->setSingleStep(1);
    // The default page step of a slider is 10; with 1, the page keys and clicks on the groove move
    // by one hour too.
    interval_->setPageStep(1);
    interval_->setAccessibleName(form.autoUpdateInterval());
    // The filter sees key presses before the slider does, which is the only point where its own
    // handling of up and down can be prevented.
    interval_->installEventFilter(this);
    section->addWidget(interval_);
    layout->addWidget(intervalSection_);
    connect(interval_, &QSlider::valueChanged, this, &AddProfileManual::showInterval);
    // The slider starts at 0 and emits nothing for that, so the label has to be filled once by
    // hand.
    showInterval();

    // The interval shows only while updates are on; it grows and shrinks in 300 ms.
    auto* sizing = new QPropertyAnimation(intervalSection_, "maximumHeight", this);
    sizing->setDuration(300);
    sizing->setEasingCurve(QEasingCurve::InOutCubic);
    // Starts from the height the section has now, so a switch flipped halfway reverses smoothly:
    // at 40 of 90 pixels it shrinks from 40 to 0 instead of jumping to 90 first. Stopping a run
    // early does not emit finished(), so the handler below does not interfere.
    connect(disableAutoUpdate_, &QCheckBox::toggled, this, [this, sizing](bool off) {
        const int full = intervalSection_->sizeHint().height();
        sizing->stop();
        sizing->setStartValue(intervalSection_->height());
        sizing->setEndValue(off ? 0 : full);
        // A hidden widget gets no space in the layout, so the section has to be shown before it
        // can grow. When it shrinks, it stays visible until the animation has finished.
        if (!off)
            intervalSection_->show();
        sizing->start();
    });
    // Takes the visibility from the switch as it stands at the end. The height limit is lifted in
    // both cases: an open section can then grow with its content, and a hidden one needs no limit
    // to take no room.
    connect(sizing, &QPropertyAnimation::finished, this, [this] {
        intervalSection_->setVisible(!disableAutoUpdate_->isChecked());
        intervalSection_->setMaximumHeight(QWIDGETSIZE_MAX);
    });

    auto* add = material::button(t->common().add(), material::Kind::filled, this);
    add->setObjectName(u"add"_s);
    add->setDefault(true);
    add->setMinimumHeight(40);
    connect(add, &QPushButton::clicked, this, &AddProfileManual::add);
    connect(name_, &QLineEdit::returnPressed, this, &AddProfileManual::add);
    connect(url_, &QLineEdit::returnPressed, this, &AddProfileManual::add);
    layout->addWidget(add);
    layout->addStretch();
}

// Reads the slider instead of taking the value as a parameter, so it serves both the signal and
// the direct call in the constructor.
void AddProfileManual::showInterval() {
    intervalValue_->setText(add_profile::intervalText(interval_->value(), *dialog_support::textsOf(container_)));
}

// Checks both fields before returning, so two mistakes show up together. Each call sets the
// messages and error marks either way, which also clears those of an earlier attempt once the
// field is right.
std::optional<AddProfileManual::Input> AddProfileManual::validated() {
    const auto t = dialog_support::textsOf(container_);
    const auto& form = t->pages().profileDetails().form();
    const bool nameValid = !name_->text().isEmpty();
    const bool urlValid = isUrl(url_->text().trimmed());
    nameError_->setText(form.emptyName());
    nameError_->setVisible(!nameValid);
    material::setFieldError(name_, !nameValid);
    urlError_->setText(form.invalidUrl());
    urlError_->setVisible(!urlValid);
    material::setFieldError(url_, !urlValid);
    if (!nameValid || !urlValid)
        return std::nullopt;
    UserOverride userOverride;
    userOverride.version = UserOverride::currentVersion;
    userOverride.name = name_->text().trimmed();
    userOverride.isAutoUpdateDisable = disableAutoUpdate_->isChecked();
    // With the slider at 0 the interval stays unset, and at 24 it is stored as 24. The switch is
    // not consulted here: an interval chosen before updates were turned off is still stored with
    // the profile.
    if (const int hours = interval_->value(); hours > 0)
        userOverride.updateInterval = hours;
    userOverride.adminPreference = UserAdminPreference::unset;
    return Input{url_->text().trimmed(), std::move(userOverride)};
}

// The input is local and not used again, so its parts are moved into the task. The task is started
// detached and this method does not wait for its outcome.
void AddProfileManual::add() {
    auto input = validated();
    if (!input)
        return;
    platform::startDetached(
        container_.notifier(addProfileNotifierProvider).addManual(std::move(input->url), std::move(input->userOverride)));
}

// Down moves the focus to the next control and up to the previous one. Returning true keeps the
// key from the slider; left, right and other keys fall through and still work on it.
bool AddProfileManual::eventFilter(QObject* watched, QEvent* event) {
    // On the slider, up and down move between the controls rather than change the value.
    if (watched == interval_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            focusNextPrevChild(key == Qt::Key_Down);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
