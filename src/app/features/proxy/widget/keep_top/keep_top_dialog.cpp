/*
 * Builds the dialog that asks how many proxies to keep, from which regions, and whether to test
 * quickly. The choice lives in keep_, regions_ and quick_. Changes to the first two end in
 * refresh(), which redraws the dots, ratio, quick-test row and main button from them. Height
 * changes of the quick-test row or its help box go to fitHeight(), which resizes the open dialog.
 * Both closing buttons go through finish(), which hands the three values back as one answer.
 */
#include "features/proxy/widget/keep_top/keep_top_dialog.h"

#include "core/localization/translations_provider.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/theme/widget/material_controls.h"
#include "core/widget/reveal.h"
#include "features/proxy/model/regions.h"
#include "features/proxy/widget/keep_top/keep_top_controls.h"
#include "gen/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Turns a keep value into the button text: -2 and -1 have their own wording, and any other value
// is put into the sentence as a number. With regions chosen, their flags follow after two spaces.
QString keepTopButtonLabel(const Translations& texts, std::int64_t keep, int count, const QStringList& regions) {
    const auto& t = texts.dialogs().keepTop();
    QString label = keep == -2 ? t.keepAnswering() : keep == -1 ? t.useAll(count) : t.keep(qint64(keep));
    if (!regions.isEmpty()) {
        QStringList flags;
        for (const auto& code : regions)
            flags.append(flagOf(code));
        label += QStringLiteral("  ") + flags.join(u' ');
    }
    return label;
}

QString keepTopRatio(std::int64_t keep, int count) {
    if (keep == -2)
        return QStringLiteral("? / %1").arg(count);
    // Both places use %1, so one arg() call fills them with the same number.
    if (keep == -1)
        return QStringLiteral("%1 / %1").arg(count);
    return QStringLiteral("%1 / %2").arg(keep).arg(count);
}

// The constructor builds the widgets from top to bottom and calls refresh() last, because
// refresh() uses dotsHolder_, ratio_, quickReveal_ and keepButton_ without checking them for null.
KeepTopDialog::KeepTopDialog(const KeepTopDialogArgs& args, platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent)
    , args_(args)
    , container_(container)
    , texts_(*container.read(translationsProvider).valueOrNull())
    , keep_(args.keep)
    , quick_(args.quick) {
    setObjectName(QStringLiteral("keepTopDialog"));
    // Repeated codes are dropped and the first occurrence keeps its place, so DE, FR, DE becomes
    // DE, FR and no flag appears twice on the button.
    for (const auto& code : args.selected) {
        if (!regions_.contains(code))
            regions_.append(code);
    }
    const auto& t = texts_->dialogs().keepTop();
    DialogFrame frame(this, t.title(), Glyph::filterList);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* subtitle = DialogFrame::bodyText(t.subtitle(args.count));
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);

    auto* dotsRow = new QHBoxLayout;
    dotsHolder_ = new QVBoxLayout;
    dotsRow->addLayout(dotsHolder_);
    dotsRow->addStretch(1);
    ratio_ = new QLabel;
    ratio_->setObjectName(QStringLiteral("keepRatio"));
    QFont figures = ratio_->font();
    figures.setBold(true);
    figures.setStyleHint(QFont::Monospace);
    ratio_->setFont(figures);
    dotsRow->addWidget(ratio_);
    column->addLayout(dotsRow);

    // The row reports a tap but the dialog owns the value, so the new state is stored in quick_
    // and then written back to the switch.
    quickRow_ = new QuickTestSwitch(container, *texts_, quick_, [this](bool on) {
        quick_ = on;
        quickRow_->setValue(on);
    });
    column->addWidget(quickRow_);
    // Nothing is tested when all run: the row closes for "all" and opens again for any other choice.
    quickReveal_ = new HeightReveal(container, quickRow_, quickRowTime, keep_ != -1);
    quickReveal_->setFullHeight([this] { return quickRow_->sizeHint().height(); });
    // The dialog grows and shrinks with the row and its help box.
    quickReveal_->setOnChange([this] { fitHeight(); });
    quickRow_->helpReveal().setOnChange([this] { fitHeight(); });

    auto* mainRow = new QHBoxLayout;
    mainRow->setSpacing(4);
    keepButton_ = material::button(QString(), material::Kind::filled, Glyph::filterList);
    keepButton_->setObjectName(QStringLiteral("keepButton"));
    keepButton_->setDefault(true);
    connect(keepButton_, &QPushButton::clicked, this, [this] { finish(keep_); });
    mainRow->addWidget(keepButton_, 1);
    auto* more = material::iconButton(Glyph::expandMore, t.howMany());
    more->setObjectName(QStringLiteral("keepMenu"));
    connect(more, &QToolButton::clicked, this, [this] { openCountMenu(); });
    mainRow->addWidget(more);
    column->addLayout(mainRow);

    auto* byHand = material::button(t.pickByHand(), material::Kind::text, Glyph::checkCircle);
    byHand->setObjectName(QStringLiteral("pickByHand"));
    // A keep of 0 is never shown in the dialog; it only travels in the answer, to say that the
    // user wants to choose by hand.
    connect(byHand, &QPushButton::clicked, this, [this] { finish(0); });
    column->addWidget(byHand);
    frame.addBody(body, false, 320, 400);
    refresh();
    keepButton_->setFocus();
}

// Builds a new pill and picker at each opening, so they start from the current regions_ and keep_.
// Their callbacks lead back into setRegions() and setKeep(), which update the dialog while it
// stays open.
void KeepTopDialog::openCountMenu() {
    const auto& t = texts_->dialogs().keepTop();
    auto* pill = new CountryPill(*texts_, [this](QStringList next) { setRegions(std::move(next)); });
    pill->setCountries(args_.countries);
    pill->setSelected(regions_);
    auto* picker = new CountPicker(container_, t.howMany(), keepCountChoices(args_.count, args_.keep),
                                   {{t.answering(), -2}, {t.everyOne(), -1}}, pill, keep_,
                                   [this](std::int64_t value) { setKeep(value); });
    QFrame* popup = popupUnder(keepButton_, picker);
    // Picking a value closes the menu.
    auto held = std::make_shared<QPointer<QFrame>>(popup);
    const auto bubbles = picker->findChildren<QAbstractButton*>();
    for (auto* each : bubbles) {
        // The choice buttons are recognised by the start of their object names, so renaming them
        // in the picker would stop the menu from closing on a pick. Other buttons inside the
        // picker get no closing connection here.
        if (each->objectName().startsWith(QLatin1String("countBubble_")) ||
            each->objectName().startsWith(QLatin1String("option_"))) {
            connect(each, &QAbstractButton::clicked, popup, [held] {
                if (*held)
                    (*held)->close();
            });
        }
    }
}

void KeepTopDialog::setKeep(std::int64_t keep) {
    if (keep == keep_)
        return;
    keep_ = keep;
    refresh();
}

void KeepTopDialog::setRegions(QStringList regions) {
    regions_ = std::move(regions);
    refresh();
}

void KeepTopDialog::refresh() {
    // Deleting the old row also takes it out of dotsHolder_. On the first call dots_ is null and
    // the delete does nothing.
    delete dots_;
    // A new row for every keep, so its lighting plays again.
    dots_ = new KeepTopDots(keep_ >= 1 ? int(keep_) : args_.count, args_.count);
    dotsHolder_->addWidget(dots_);
    dots_->play(container_);
    if (keep_ == -2)
        dots_->setShimmer(container_);
    ratio_->setText(keepTopRatio(keep_, args_.count));
    quickReveal_->setOpen(keep_ != -1);
    keepButton_->setText(keepTopButtonLabel(*texts_, keep_, args_.count, regions_));
}

// Runs whenever one of the two reveals reports a change. It returns early while the dialog is
// hidden, which also covers calls made during construction.
void KeepTopDialog::fitHeight() {
    if (!layout() || !isVisible())
        return;
    // The layouts between the row and the dialog keep the sizes they measured last: measured again.
    for (QWidget* each = quickRow_; each && each != this; each = each->parentWidget())
        each->updateGeometry();
    layout()->activate();
    // Wrapped text makes the needed height depend on the width, so the height is asked for the
    // present width when the layout supports that. Only the height changes; the width stays as it
    // is.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    if (height > 0 && height != this->height())
        resize(width(), height);
}

// The regions and the quick-test choice go along with every answer, also with keep 0 or -1.
void KeepTopDialog::finish(std::int64_t keep) {
    dialog_result::closeWith(this, KeepTopAnswer{regions_, keep, quick_});
}
