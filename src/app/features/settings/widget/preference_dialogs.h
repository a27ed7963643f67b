#pragma once

#include "features/settings/model/preference_dialog_args.h"

#include <QDialog>

namespace platform {
class ProviderContainer;
}
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

// The option pages' text editor: a field (suggestions offered as completions), OK, Cancel, Reset and an optional
// extra action. OK refuses a text the validator refuses and says why under the field.
class PreferenceInputDialog final : public QDialog {
    Q_OBJECT

public:
    PreferenceInputDialog(const PreferenceInputDialogArgs& args, platform::ProviderContainer& container,
                          QWidget* parent);

    QLineEdit* field() const { return field_; }
    // OK: closes with the text when it is valid, else shows the message and stays open.
    void submit();

private:
    PreferenceInputDialogArgs args_;
    QLineEdit* field_;
    QLabel* problem_;
};

// The option pages' picker: one radio row per label (with its flag), Cancel and Reset; a pick closes at once.
class PreferencePickerDialog final : public QDialog {
    Q_OBJECT

public:
    PreferencePickerDialog(const PreferencePickerDialogArgs& args, platform::ProviderContainer& container,
                           QWidget* parent);

    void pick(int index);
};
