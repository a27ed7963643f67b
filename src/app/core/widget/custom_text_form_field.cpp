/*
 * Keeps a single- or multi-line editor in step with a text controller and shows a validator's
 * message beneath it. Typed text goes through edited(): formatters filter it, the editor is
 * corrected, then the controller and onChanged receive the result. Text set on the controller
 * comes back through its textChanged signal and showText(). The showing_ flag and a comparison of
 * texts keep these two directions from setting each other off.
 */
#include "core/widget/custom_text_form_field.h"

#include "core/utils/text_direction.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

// The parameter is moved into settings_ first, so everything after that, the controller's
// initialiser included, must read settings_. A controller made here has the field as its parent
// and is deleted with it.
CustomTextFormField::CustomTextFormField(Settings settings, QWidget* parent)
    : QWidget(parent)
    , settings_(std::move(settings))
    , controller_(settings_.controller ? settings_.controller : new TextFieldController(settings_.initialValue, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (settings_.label) {
        label_ = new QLabel(*settings_.label, this);
        label_->setObjectName(QStringLiteral("label"));
        layout->addWidget(label_);
    }
    const int maxLines = settings_.maxLines.value_or(1);
    if (maxLines > 1) {
        lines_ = new QPlainTextEdit(this);
        lines_->setObjectName(QStringLiteral("input"));
        lines_->setTabChangesFocus(true);
        lines_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        if (settings_.hint)
            lines_->setPlaceholderText(*settings_.hint);
        // QPlainTextEdit has no signal for typing alone, so showing_ has to separate the field's
        // own writes from edits. Text that other code sets on this editor therefore passes through
        // the formatters and onChanged too.
        connect(lines_, &QPlainTextEdit::textChanged, this, [this] {
            if (!showing_)
                edited(lines_->toPlainText());
        });
    } else {
        line_ = new QLineEdit(this);
        line_->setObjectName(QStringLiteral("input"));
        line_->setTextMargins(4, 0, 4, 0);
        if (settings_.hint)
            line_->setPlaceholderText(*settings_.hint);
        // textEdited is raised for the user's edits and not for setText(), so formatters and
        // onChanged run here for typing alone.
        connect(line_, &QLineEdit::textEdited, this, &CustomTextFormField::edited);
        // Text set on the editor itself (not typed) reaches the controller as it stands. Read from the editor: a
        // formatter may have changed the text since the signal was raised.
        connect(line_, &QLineEdit::textChanged, this, [this] {
            if (!showing_)
                controller_->setText(line_->text());
            followTextDirection();
        });
        // The keyboard's "next" action.
        connect(line_, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    }
    QWidget* input = editor();
    if (settings_.hint) {
        QFont small = input->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        input->setFont(small);
    }
    if (lines_) {
        // Both frame edges plus the document margin above and below: a frame of 1 and a margin of
        // 4 add 10, so three lines of 18 make 64. This comes after the hint's font change because
        // the metrics depend on the font.
        const int frame = 2 * lines_->frameWidth() + static_cast<int>(2 * lines_->document()->documentMargin());
        lines_->setFixedHeight(multiLineHeight(lines_->fontMetrics(), maxLines, frame));
    }
    // Sentences start capitalised (no ImhNoAutoUppercase); corrections only when asked for.
    input->setInputMethodHints(settings_.autocorrect ? Qt::ImhNone : Qt::ImhNoPredictiveText);
    if (label_)
        label_->setBuddy(input);
    layout->addWidget(input);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setForegroundRole(QPalette::BrightText);
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);

    showText(controller_->text());
    connect(controller_, &TextFieldController::textChanged, this, [this](const QString& text) {
        // An edit made in the editor returns here with the text it already shows. Writing it again
        // would lose the cursor position.
        if (text != editorText())
            showText(text);
        followTextDirection();
    });
    followTextDirection();
}

int CustomTextFormField::multiLineHeight(const QFontMetrics& metrics, int lines, int frame) {
    // Zero or negative counts are treated as one line.
    return std::max(1, lines) * metrics.lineSpacing() + frame;
}

QWidget* CustomTextFormField::editor() const {
    return lines_ ? static_cast<QWidget*>(lines_) : line_;
}

QString CustomTextFormField::editorText() const {
    return lines_ ? lines_->toPlainText() : line_->text();
}

// The editors raise their change signals inside these calls, so the flag is up for exactly as long
// as the handlers need to see it.
void CustomTextFormField::showText(const QString& text) {
    showing_ = true;
    if (lines_)
        lines_->setPlainText(text);
    else
        line_->setText(text);
    showing_ = false;
}

void CustomTextFormField::edited(const QString& text) {
    QString kept = text;
    for (const auto& format : settings_.inputFormatters)
        kept = format(kept);
    if (kept != text) {
        // The cursor moves back by the number of characters dropped. With a digits-only formatter,
        // "12a3" with the cursor at 3 becomes "123" with the cursor at 2. The position is read
        // before showText(), which moves it.
        const auto removed = static_cast<int>(text.size() - kept.size());
        if (lines_) {
            const int cursor = lines_->textCursor().position() - removed;
            showText(kept);
            QTextCursor moved = lines_->textCursor();
            // QTextCursor refuses a position outside the document, so the value is limited at both
            // ends.
            moved.setPosition(std::clamp(cursor, 0, static_cast<int>(kept.size())));
            lines_->setTextCursor(moved);
        } else {
            const int cursor = line_->cursorPosition() - removed;
            showText(kept);
            line_->setCursorPosition(std::max(0, cursor));
        }
    }
    if (controller_)
        controller_->setText(kept);
    followTextDirection();
    // Called last, so a callback that reads the field finds the controller already updated. It
    // also runs when the formatters have undone the whole edit.
    if (settings_.onChanged)
        settings_.onChanged(kept);
}

void CustomTextFormField::followTextDirection() {
    const auto direction = inputTextDirection(editorText());
    // When the text decides no direction, the application's own applies.
    editor()->setLayoutDirection(direction.value_or(QGuiApplication::layoutDirection()));
}

bool CustomTextFormField::validate() {
    const auto error = errorText();
    error_->setText(error.value_or(QString()));
    // The presence of an error counts, not its wording: an empty message still shows the label and
    // fails the check. A passing run hides an earlier message.
    error_->setVisible(error.has_value());
    return !error;
}

std::optional<QString> CustomTextFormField::errorText() const {
    return settings_.validator ? settings_.validator(text()) : std::nullopt;
}
