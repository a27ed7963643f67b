#pragma once

#include "core/router/dialog/dialog_args.h"
#include "core/router/dialog/setting_dialog_args.h"
#include "state/providers.h"

#include <QDialog>

// The settings' picker: one radio row per option (a flag before it when given), the chosen row focused first;
// choosing a row closes with its index; Reset runs the reset callback and closes with none; Cancel closes with none.
class SettingPickerDialog final : public QDialog {
    Q_OBJECT
public:
    SettingPickerDialog(const SettingPickerDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);
};

class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;

// A typed value: a one-line field (digits only when asked), with suggestions when there are possible values.
// OK closes with the text, or keeps the dialog open with an error under the field when the validator refuses it.
class SettingInputDialog final : public QDialog {
    Q_OBJECT
public:
    SettingInputDialog(const SettingInputDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void submit();

    SettingInputDialogArgs args_;
    QLineEdit* field_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* ok_ = nullptr;
    QStringListModel* suggestions_ = nullptr;
    QString invalidText_;
};

// One radio row per option; choosing a row closes with its index, Reset with the default's.
class SettingRadioDialog final : public QDialog {
    Q_OBJECT
public:
    SettingRadioDialog(const SettingRadioDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);
};

// The route rule's sniffed protocols as check boxes in a fixed order; Done closes with the ticked values, those
// ticked during the dialog appended in the order they were ticked.
class SettingCheckboxDialog final : public QDialog {
    Q_OBJECT
public:
    SettingCheckboxDialog(const SettingCheckboxDialogArgs& args, platform::ProviderContainer& container,
                          QWidget* parent);

private:
    QStringList state_;
};

// One labelled field; OK closes with the trimmed text unless the field is empty or the validator has an error,
// which then shows under the field.
class SettingTextDialog final : public QDialog {
    Q_OBJECT
public:
    SettingTextDialog(const SettingTextDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);
};

// The order of the profile list: two rows (recently updated, alphabetically); the current key's row shows its
// direction and flips it when tapped, the other switches to its key. Stays open; applies each tap at once.
class SortProfilesDialog final : public QDialog {
    Q_OBJECT
public:
    SortProfilesDialog(platform::ProviderContainer& container, QWidget* parent);

private:
    std::vector<platform::Subscription> subscriptions_;
};
