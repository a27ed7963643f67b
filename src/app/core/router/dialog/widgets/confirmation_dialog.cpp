/*
 * Asks a question with two answers: Cancel closes with false, the positive button with true. The
 * frame lays out title, icon, message and buttons, while this constructor only fills it and
 * connects the buttons.
 */
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/shared_dialogs.h"
#include "gen/translations.h"

#include <QLabel>
#include <QPushButton>

ConfirmationDialog::ConfirmationDialog(const ConfirmationDialogArgs& args, platform::ProviderContainer& container,
                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("confirmationDialog"));
    const auto texts = dialog_support::textsOf(container);
    DialogFrame frame(this, args.title, args.icon);
    frame.addBody(DialogFrame::bodyText(args.message));
    auto* cancel = frame.addButton(texts->common().cancel(), material::Kind::text, QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, false); });
    // Without a text from the caller the button reads OK; its object name stays "yes" either way.
    auto* positive = frame.addButton(args.positiveBtnTxt.value_or(texts->common().ok()), material::Kind::text,
                                     QStringLiteral("yes"));
    // As the default button it answers Enter, and with the focus set below also Space, so a stray
    // key press right after opening confirms.
    positive->setDefault(true);
    connect(positive, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, true); });
    positive->setFocus();
}
