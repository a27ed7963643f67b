/*
 * Builds a dialog with one ticked row for each inactive profile and hands the ids still ticked to
 * whoever opened it. The constructor fills the selection while it creates the rows; from then on
 * each tick box reports to toggle(), which edits the selection and refreshes the remove button.
 * That button therefore has to exist before toggle() first runs. Confirming closes the dialog with
 * the selection as it is at that moment, while cancelling goes through the plain reject.
 */
#include "features/profile/widget/remove_inactive_profiles_dialog.h"

#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"
#include "core/utils/date_time_formatter.h"
#include "features/profile/widget/profile_look.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QString RemoveInactiveProfilesDialog::reasonText(const InactiveProfile& entry, const Translations& t) {
    // The date lambda dereferences entry.since, so it may be called only where since is known to
    // be set, as both uses below check first.
    const auto& reason = t.pages().profiles().removeInactive().reason();
    // The language's medium date, in its own order.
    const auto date = [&entry] { return DateTimeFormatter::formatDate(entry.since->toLocalTime().date()); };
    switch (entry.reason) {
    case InactiveReason::expired:
        return entry.since ? reason.expiredOn(date()) : reason.expired();
    case InactiveReason::noTraffic:
        return reason.noTraffic();
    case InactiveReason::updateFailing:
        return entry.since ? reason.updateFailingSince(date()) : reason.updateFailing();
    }
    // Reached only when the value matches none of the cases above; the undated expired text then
    // stands in.
    return reason.expired();
}

RemoveInactiveProfilesDialog::RemoveInactiveProfilesDialog(const RemoveInactiveProfilesDialogArgs& args,
                                                           platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent)
    , texts_(dialog_support::textsOf(container)) {
    setObjectName(u"removeInactiveProfilesDialog"_s);
    const auto& texts = texts_->pages().profiles().removeInactive();
    setWindowTitle(texts.title());
    const ColorScheme& scheme = profile_look::schemeOf(palette());
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcons::icon(Glyph::deleteSweep).pixmap(24, 24));
    heading->addWidget(icon);
    heading->addWidget(dialog_support::titleLabel(texts.title(), this), 1);
    layout->addLayout(heading);
    auto* hint = new QLabel(texts.hint(), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addSpacing(8);

    auto* rows = new QWidget(this);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    for (const InactiveProfile& entry : args.entries) {
        const QString id = entry.profile.id;
        // Ids enter in the order of the entries, matching the tick boxes, which start checked.
        selection_ << id;
        auto* row = new QWidget(rows);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        auto* lines = new QVBoxLayout;
        auto* name = new QLabel(row);
        name->setText(name->fontMetrics().elidedText(entry.profile.name, Qt::ElideRight, 400));
        // The Ignored policy lets the row get narrower than the name, which is already elided at
        // 400 pixels.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* reason = new QLabel(reasonText(entry, *texts_), row);
        QPalette errorPalette = reason->palette();
        errorPalette.setColor(QPalette::WindowText, scheme.error);
        reason->setPalette(errorPalette);
        lines->addWidget(name);
        lines->addWidget(reason);
        rowLayout->addLayout(lines, 1);
        auto* tick = new QCheckBox(row);
        tick->setObjectName(u"tick_"_s + id);
        tick->setChecked(true);
        tick->setAccessibleName(entry.profile.name);
        // Connected after setChecked(true), so building a row doesn't call toggle() while remove_
        // is still unset. The id is captured by value because the loop's entry is gone by the time
        // the user clicks.
        connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { toggle(id, on); });
        rowLayout->addWidget(tick);
        rowsLayout->addWidget(row);
    }
    // Keeps a few rows together at the top instead of spreading them over the height.
    rowsLayout->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(rows);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The minimum height grows with the list up to a cap: 2 entries give 56 * 2 + 8 = 120, while 5
    // would give 288 and stay at 240.
    scroll->setMinimumSize(280, std::min(240, 56 * static_cast<int>(args.entries.size()) + 8));
    scroll->setMaximumWidth(560);
    setMinimumWidth(420);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = material::button(texts_->common().cancel(), material::Kind::text, this);
    cancel->setObjectName(u"cancel"_s);
    // Without this, focusing Cancel would take the default role from the remove button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    remove_ = material::button(QString(), material::Kind::filled, this);
    remove_->setObjectName(u"remove"_s);
    remove_->setDefault(true);
    connect(remove_, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, selection_); });
    buttons->addWidget(remove_);
    layout->addLayout(buttons);
    // The empty id changes no selection and only sets the button's first text and enabled state.
    toggle({}, false);
}

// Removing before appending keeps an id from appearing twice. A profile ticked again moves to the
// end: a, b, c becomes b, c, a after a is unticked and ticked.
void RemoveInactiveProfilesDialog::toggle(const QString& id, bool ticked) {
    if (!id.isEmpty()) {
        selection_.removeAll(id);
        if (ticked)
            selection_ << id;
    }
    remove_->setText(texts_->pages().profiles().removeInactive().remove(selection_.size()));
    // With nothing ticked the button is disabled, so an empty selection can't be confirmed.
    remove_->setEnabled(!selection_.isEmpty());
}
