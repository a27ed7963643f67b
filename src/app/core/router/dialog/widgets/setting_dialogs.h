#pragma once

#include "core/router/dialog/dialog_args.h"
#include "state/providers.h"

#include <QDialog>

// The settings' picker: one radio row per option (a flag before it when given), the chosen row focused first;
// choosing a row closes with its index; Reset runs the reset callback and closes with none; Cancel closes with none.
class SettingPickerDialog final : public QDialog {
    Q_OBJECT
public:
    SettingPickerDialog(const SettingPickerDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);
};
