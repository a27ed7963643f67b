/*
 * Builds the two dialogs that ask for a setting's value: a text field checked on OK, and a radio
 * list that answers on the first click. Both pass their answer to dialog_result::closeWith(),
 * while Cancel goes through reject(). Reset runs the caller's callback and then rejects too, so it
 * never comes back as a value.
 */
#include "features/settings/widget/preference_dialogs.h"

#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"
#include "features/settings/widget/region_flag.h"
#include "gen/translations.h"

#include <QCompleter>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int editorWidth = 400;

// The row returned is already part of the dialog's layout; the caller only fills it.
QHBoxLayout* buttonRow(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    layout->addSpacing(16);
    layout->addLayout(row);
    return row;
}

} // namespace

// The arguments are copied into args_ because submit() and the Reset handler use them after the
// constructor has returned.
PreferenceInputDialog::PreferenceInputDialog(const PreferenceInputDialogArgs& args,
                                             platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent)
    , args_(args) {
    setObjectName(u"preferenceInputDialog"_s);
    setWindowTitle(args.title);
    const auto texts = dialog_support::textsOf(container);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addWidget(dialog_support::titleLabel(args.title, this));
    layout->addSpacing(16);

    field_ = new QLineEdit(args.text, this);
    field_->setObjectName(u"field"_s);
    field_->setMinimumWidth(editorWidth);
    // Set after the initial text, so a longer stored text is cut to this length as well.
    field_->setMaxLength(int(4096));
    // Typing "-5" leaves "5", as the minus is refused. The pattern also matches an empty text, so
    // refusing that is left to args_.validator.
    if (args.digitsOnly)
        field_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), field_));
    // Only font and direction change here. The fixed font takes the dialog's point size, and
    // left-to-right keeps the characters in their order on a right-to-left page.
    if (args.secretText) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(font().pointSizeF());
        mono.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        field_->setFont(mono);
        field_->setLayoutDirection(Qt::LeftToRight);
    }
    if (!args.suggestions.isEmpty()) {
        auto* completer = new QCompleter(args.suggestions, field_);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        field_->setCompleter(completer);
    }
    layout->addWidget(field_);
    problem_ = new QLabel(this);
    problem_->setObjectName(u"problem"_s);
    problem_->setWordWrap(true);
    problem_->setForegroundRole(QPalette::BrightText);
    problem_->setVisible(false);
    layout->addWidget(problem_);
    // textEdited reports the user's edits and not setText(), so the error mark stays until the
    // user starts correcting the text.
    connect(field_, &QLineEdit::textEdited, this, [this] {
        problem_->setVisible(false);
        material::setFieldError(field_, false);
    });
    connect(field_, &QLineEdit::returnPressed, this, &PreferenceInputDialog::submit);

    auto* buttons = buttonRow(layout);
    if (args.onReset) {
        auto* reset = material::button(texts->common().reset(), material::Kind::text, this);
        reset->setObjectName(u"reset"_s);
        // Push buttons in a QDialog are auto-default, so Enter in the field would also press one
        // of them. With that off for each button here, Enter acts through returnPressed and
        // submit() alone.
        reset->setAutoDefault(false);
        connect(reset, &QPushButton::clicked, this, [this] {
            if (args_.onReset)
                args_.onReset();
            reject();
        });
        buttons->addWidget(reset);
    }
    if (!args.extraAction.isEmpty()) {
        auto* extra = material::button(args.extraAction, material::Kind::text, this);
        extra->setObjectName(u"extra"_s);
        extra->setAutoDefault(false);
        // The true flag tells this answer from OK. The typed text is dropped and the validator is
        // not asked.
        connect(extra, &QPushButton::clicked, this,
                [this] { dialog_result::closeWith(this, PreferenceInputAnswer{QString(), true}); });
        buttons->addWidget(extra);
    }
    buttons->addStretch();
    auto* cancel = material::button(texts->common().cancel(), material::Kind::text, this);
    cancel->setObjectName(u"cancel"_s);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* ok = material::button(texts->common().ok(), material::Kind::filled, this);
    ok->setObjectName(u"ok"_s);
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &PreferenceInputDialog::submit);
    buttons->addWidget(ok);
    field_->setFocus();
}

// Reached from both OK and Enter. Without a validator each text is accepted, the empty one
// included. With one that allows 1 to 65535, "70000" marks the field and keeps the dialog open; if
// invalidMessage is empty, the mark is all that shows.
void PreferenceInputDialog::submit() {
    const QString text = field_->text();
    if (args_.validator && !args_.validator(text)) {
        problem_->setText(args_.invalidMessage);
        problem_->setVisible(!args_.invalidMessage.isEmpty());
        material::setFieldError(field_, true);
        return;
    }
    dialog_result::closeWith(this, PreferenceInputAnswer{text, false});
}

PreferencePickerDialog::PreferencePickerDialog(const PreferencePickerDialogArgs& args,
                                               platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"preferencePickerDialog"_s);
    setWindowTitle(args.title);
    const auto texts = dialog_support::textsOf(container);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addWidget(dialog_support::titleLabel(args.title, this));
    layout->addSpacing(8);

    // Created without a parent because setWidget() below hands it to the scroll area.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < args.labels.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // The radios share the parent list, which is what makes them exclusive although each sits
        // in a layout of its own.
        auto* radio = new QRadioButton(args.labels[i], list);
        radio->setObjectName(u"option%1"_s.arg(i));
        radio->setMinimumHeight(48);
        // An index outside the labels, such as -1, leaves every option unchecked.
        radio->setChecked(i == args.selected);
        // clicked comes from the user and not from setChecked(), so preselecting a row does not
        // close the dialog. Clicking the row already selected does close it, with the same index.
        connect(radio, &QRadioButton::clicked, this, [this, i] { pick(i); });
        row->addWidget(radio, 1);
        // The flag list may be shorter than the labels or hold empty entries; those rows simply
        // get no flag.
        if (i < args.flags.size() && !args.flags[i].isEmpty())
            row->addWidget(new RegionFlag(args.flags[i], 32, 6, list));
        rows->addLayout(row);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    scroll->setMinimumWidth(editorWidth);
    // Allows 48 per row plus 8, up to 420: three rows ask for 152, eight for 392, and nine would
    // need 440, so they get 420 and scroll.
    scroll->setMinimumHeight(std::min(int(args.labels.size()) * 48 + 8, 420));
    layout->addWidget(scroll, 1);

    auto* buttons = buttonRow(layout);
    if (args.onReset) {
        auto* reset = material::button(texts->common().reset(), material::Kind::text, this);
        reset->setObjectName(u"reset"_s);
        reset->setAutoDefault(false);
        // The callback is copied into the handler, as this dialog does not keep args and the
        // reference may be gone by the time of the click.
        connect(reset, &QPushButton::clicked, this, [this, onReset = args.onReset] {
            onReset();
            reject();
        });
        buttons->addWidget(reset);
    }
    buttons->addStretch();
    auto* cancel = material::button(texts->common().cancel(), material::Kind::text, this);
    cancel->setObjectName(u"cancel"_s);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
}

// The answer is a position in args.labels, so it means something only to a caller whose choices
// are in the same order.
void PreferencePickerDialog::pick(int index) {
    dialog_result::closeWith(this, index);
}
