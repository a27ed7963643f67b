/*
 * Asks for one typed value, with an optional list of suggestions, and closes with the text. The
 * constructor builds the field, an error label and the buttons, and keeps a copy of the arguments
 * in args_ because the handlers run after it has returned. OK, or Enter in a field without
 * suggestions, leads to submit(), where the validator decides. With suggestions, eventFilter()
 * takes Enter first and moves the focus to OK.
 */
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/setting_dialogs.h"
#include "core/theme/widget/material_controls.h"
#include "gen/translations.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStringListModel>
#include <QVBoxLayout>

SettingInputDialog::SettingInputDialog(const SettingInputDialogArgs& args, platform::ProviderContainer& container,
                                       QWidget* parent)
    : QDialog(parent)
    , args_(args) {
    setObjectName(QStringLiteral("settingInputDialog"));
    const auto texts = dialog_support::textsOf(container);
    DialogFrame frame(this, args.title);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    field_ = new QLineEdit(args.initialText);
    field_->setObjectName(QStringLiteral("field"));
    field_->setPlaceholderText(args.title);
    // The pattern also matches an empty text, so the field can be cleared; typing 12a leaves 12.
    if (args.digitsOnly)
        field_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field_));
    if (!args.possibleValues.isEmpty()) {
        // Suggestions follow the typed text by their own rule, so the completer shows the model unfiltered.
        field_->setLayoutDirection(Qt::LeftToRight);
        suggestions_ = new QStringListModel(inputSuggestions(args.initialText, args.possibleValues), this);
        auto* completer = new QCompleter(suggestions_, field_);
        completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        field_->setCompleter(completer);
        // textEdited reports typing but not setText(), so the list isn't rebuilt when the
        // completer puts a chosen suggestion into the field.
        connect(field_, &QLineEdit::textEdited, this, [this](const QString& typed) {
            suggestions_->setStringList(inputSuggestions(typed, args_.possibleValues));
        });
        field_->installEventFilter(this);
    }
    column->addWidget(field_);
    invalidText_ = texts->common().invalidValue();
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("error"));
    error_->setForegroundRole(QPalette::BrightText);
    error_->hide();
    column->addWidget(error_);
    frame.addBody(body);
    // Any change of the text, typed or set, takes back the error that submit() showed.
    connect(field_, &QLineEdit::textChanged, this, [this] {
        error_->hide();
        material::setFieldError(field_, false);
    });

    if (args.optionalAction) {
        auto* action = frame.addButton(args.optionalAction->first.toUpper(), material::Kind::text, QStringLiteral("action"));
        // Runs the extra callback if there is one, then closes with the current text directly,
        // without going through submit().
        connect(action, &QPushButton::clicked, this, [this] {
            if (args_.optionalAction->second)
                args_.optionalAction->second();
            dialog_result::closeWith(this, field_->text());
        });
    }
    if (args.onReset) {
        auto* reset = frame.addButton(texts->common().reset(), material::Kind::text, QStringLiteral("reset"));
        // The callback does the resetting; reject() then closes without a value, so the field's
        // text isn't handed back.
        connect(reset, &QPushButton::clicked, this, [this] {
            args_.onReset();
            reject();
        });
    }
    auto* cancel = frame.addButton(texts->common().cancel().toUpper(), material::Kind::text, QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ok_ = frame.addButton(texts->common().ok().toUpper(), material::Kind::text, QStringLiteral("ok"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &SettingInputDialog::submit);
    // Where there are possible values, Enter may be picking one from the popup, so it must not
    // submit here.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (args_.possibleValues.isEmpty())
            submit();
    });
    field_->setFocus();
}

bool SettingInputDialog::eventFilter(QObject* watched, QEvent* event) {
    // In the suggesting field, Select, Enter or Tab goes to OK, so a second Enter confirms.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            if (field_->completer() && field_->completer()->popup())
                field_->completer()->popup()->hide();
            ok_->setFocus(Qt::TabFocusReason);
            // Consumed, so the same key press neither reaches the field nor triggers the default
            // button; OK fires on the next Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Without a validator any text is accepted, even an empty one, and it is passed on untrimmed.
void SettingInputDialog::submit() {
    const QString text = field_->text();
    if (args_.validator && !args_.validator(text)) {
        // Kept open: the user sees the value was not taken.
        error_->setText(invalidText_);
        error_->show();
        material::setFieldError(field_, true);
        return;
    }
    dialog_result::closeWith(this, text);
}
