/*
 * Lets the user pick what closing the window does, with one radio row per choice and no OK button.
 * A click on a row closes the dialog at once with that row's enum value; the current setting only
 * decides which row starts checked and focused.
 */
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/shared_dialogs.h"
#include "gen/translations.h"

#include <QRadioButton>
#include <QVBoxLayout>

ActionsAtClosingDialog::ActionsAtClosingDialog(const ActionsAtClosingDialogArgs& args,
                                               platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("actionsAtClosingDialog"));
    const auto texts = dialog_support::textsOf(container);
    DialogFrame frame(this, texts->pages().settings().general().actionAtClosing());
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const auto action : {ActionsAtClosing::ask, ActionsAtClosing::hide, ActionsAtClosing::exit}) {
        // Not exclusive: the arrow keys only move the focus; a click or Space chooses.
        auto* row = new QRadioButton(present(action, *texts));
        // The enum value is the index into the names array, so both must keep the same order.
        row->setObjectName(QString::fromLatin1(EnumNames<ActionsAtClosing>::names[std::size_t(action)]));
        row->setAutoExclusive(false);
        row->setChecked(action == args.current);
        row->setMinimumHeight(40);
        // Bound to clicked and not toggled, so setChecked above cannot close the dialog. The
        // captured action is the result, so clicking the row that is already checked still returns
        // its choice.
        connect(row, &QRadioButton::clicked, this, [this, action] { dialog_result::closeWith(this, action); });
        column->addWidget(row);
        if (action == args.current)
            row->setFocus();
    }
    frame.addBody(rows);
}
