#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the option pages ask of the shared setting editors (DialogNotifier's setting input and picker). The input
// answers a PreferenceInputAnswer only when the validator accepts the text (or the extra action was used); the
// picker answers the chosen index. Reset runs onReset and answers nothing.
struct PreferenceInputDialogArgs {
    QString title;
    QString text;
    QStringList suggestions;
    bool digitsOnly = false;
    std::function<bool(const QString&)> validator;
    std::function<void()> onReset;
    // Label of an extra button that closes the dialog asking for a generated value; empty: none.
    QString extraAction;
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
