#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The arguments of the option pages' two editors. The input editor closes with a PreferenceInputAnswer only when
// the validator accepts the text (or the extra action was used); the picker closes with the chosen index. Reset
// runs onReset and closes with nothing.
struct PreferenceInputDialogArgs {
    QString title;
    QString text;
    QStringList suggestions;
    bool digitsOnly = false;
    std::function<bool(const QString&)> validator;
    // Shown under the field while the validator refuses the text.
    QString invalidMessage;
    std::function<void()> onReset;
    // Label of an extra button that closes the dialog asking for a generated value; empty: none.
    QString extraAction;
    // Draws the text as a secret (monospace, tabular figures).
    bool secretText = false;
};

struct PreferenceInputAnswer {
    QString text;
    bool extraAction = false;
};

struct PreferencePickerDialogArgs {
    QString title;
    QStringList labels;
    int selected = -1;
    // Per label, a country code drawn before it (empty: none).
    QStringList flags;
    std::function<void()> onReset;
};
