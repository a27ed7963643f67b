#pragma once

#include "core/router/dialog/dialog_args.h"
#include "state/providers.h"

#include <QDialog>

class QCheckBox;

// "Hide or exit the app?" with "Remember this choice": Close quits (storing "exit" when remembered), Hide hides the
// window (storing "hide" when remembered) and closes the dialog with false.
class WindowClosingDialog final : public QDialog {
public:
    WindowClosingDialog(const WindowClosingDialogArgs& args, platform::ProviderContainer& container,
                        QWidget* parent);

    bool remember() const { return remember_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void closeApp();
    void hideApp();

    platform::ProviderContainer& container_;
    QCheckBox* rememberBox_ = nullptr;
    QWidget* rememberRow_ = nullptr;
    bool remember_ = false;
};
