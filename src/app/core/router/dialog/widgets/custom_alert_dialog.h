#pragma once

#include "core/router/dialog/dialog_args.h"
#include "state/providers.h"

#include <QDialog>

// The error alert: an optional title, the message as selectable text (right to left when it starts in a
// right-to-left script), a button that copies both and OK.
class CustomAlertDialog final : public QDialog {
    Q_OBJECT

public:
    CustomAlertDialog(const CustomAlertDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);

    // The title, two line breaks and the body; the body alone without a title.
    static QString clipboardText(const CustomAlertDialogArgs& args);
};
