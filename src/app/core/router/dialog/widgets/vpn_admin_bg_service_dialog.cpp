/*
 * Builds a dialog that tells the user where to look while the system asks for an administrator
 * password: a centred message, a card with an icon and two lines of text, and a progress bar. The
 * constructor does all the work and takes its texts from the container once. It connects nothing
 * but the back button, which closes the dialog with the cancel result.
 */
#include "core/router/dialog/dialog_notifier.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/shared_dialogs.h"
#include "core/theme/widget/busy_indicator.h"
#include "core/theme/widget/material_controls.h"
#include "gen/translations.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VpnAdminBgServiceDialog::VpnAdminBgServiceDialog(const VpnAdminBgServiceDialogArgs&,
                                                 platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("vpnAdminBgServiceDialog"));
    const auto texts = dialog_support::textsOf(container);
    const auto& admin = texts->dialogs().adminBgService().vpnNeedsAdmin();
    DialogFrame frame(this, admin.waitingTitle(), Glyph::adminPanel);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* message = DialogFrame::bodyText(admin.waitingMsg());
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);

    // Where to look: the system's password prompt.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("where"));
    material::setKind(card, material::Kind::card);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(16);
    auto* laptop = new QLabel;
    // Uses the ratio the dialog has while it is built: at 2, the 28 by 28 icon is asked for with
    // 56 by 56 device pixels.
    laptop->setPixmap(AppIcons::icon(Glyph::laptop, IconRole::onSurfaceVariant).pixmap(QSize(28, 28), devicePixelRatioF()));
    // Spans both rows, so the icon is centred beside the two lines of text.
    grid->addWidget(laptop, 0, 0, 2, 1, Qt::AlignVCenter);
    grid->addWidget(new QLabel(admin.waitingWhere()), 0, 1);
    auto* what = new QLabel(admin.waitingLinux());
    what->setWordWrap(true);
    QFont strong = what->font();
    strong.setWeight(QFont::DemiBold);
    what->setFont(strong);
    grid->addWidget(what, 1, 1);
    // Spare width goes to the text column, which the wrapped label needs.
    grid->setColumnStretch(1, 1);
    column->addWidget(card);
    auto* busy = new BusyIndicator(BusyIndicator::Shape::bar);
    busy->setObjectName(QStringLiteral("progress"));
    column->addWidget(busy);
    frame.addBody(body);

    auto* back = frame.addButton(admin.back(), material::Kind::text, QStringLiteral("back"));
    connect(back, &QPushButton::clicked, this,
            [this] { dialog_result::closeWith(this, VpnAdminBgDialogResult::cancel); });
    // Space presses the button without a Tab first.
    back->setFocus();
}
