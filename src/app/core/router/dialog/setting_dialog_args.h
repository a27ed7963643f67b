#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// The arguments of the settings' editors. The typed operations of DialogNotifier turn values into texts and rows
// into indexes, so the views stay free of the value types.

// SettingInputDialog: closes with the field's text (the caller maps it), none for Cancel and Reset.
struct SettingInputDialogArgs {
    QString title;
    QString initialText;
    // False keeps the dialog open with an error under the field.
    std::function<bool(const QString&)> validator;
    QStringList possibleValues;
    std::function<void()> onReset;
    std::optional<std::pair<QString, std::function<void()>>> optionalAction;
    bool digitsOnly = false;
};

// SettingRadioDialog: closes with the chosen row's index; Reset closes with defaultIndex.
struct SettingRadioDialogArgs {
    QString title;
    QStringList labels;
    int selected = -1;
    int defaultIndex = -1;
};

// SettingCheckboxDialog: closes with the ticked protocol values (QStringList).
struct SettingCheckboxDialogArgs {
    QString title;
    QStringList selected;
    // Display text by value name.
    QHash<QString, QString> texts;
};

// SettingTextDialog: closes with the trimmed text.
struct SettingTextDialogArgs {
    QString title;
    QString value;
    // The error text of a value, none when it is fine.
    std::function<std::optional<QString>(const QString&)> validator;
};

// The suggestions of the input dialog for typed text: the possible values containing it (ignoring case), in order;
// with fewer than two of those, the typed text itself followed by every value not equal to it.
QStringList inputSuggestions(const QString& typed, const QStringList& possibleValues);

// The route-rule protocols the checkbox dialog offers, in this order.
const QStringList& sniffedProtocols();

// The checkbox dialog's state after a row changed: the value removed when present, else appended.
QStringList toggledSelection(QStringList selection, const QString& value);
