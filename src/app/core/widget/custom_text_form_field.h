#pragma once

#include "core/widget/text_field_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The app's text input with a form check: an optional label above, the hint inside (small body style), the
// validator's message below once validate() ran. Dense; sentences start capitalised; Return moves to the next
// field (a multi-line field takes Return as a line break and Tab to move on); the text direction follows what was
// typed. Nothing is checked while typing. The text lives in a controller: the caller's, or one the field owns,
// filled with the initial value.
class CustomTextFormField final : public QWidget {
    Q_OBJECT
public:
    // Answers the error text, or nothing when the value is fine.
    using Validator = std::function<std::optional<QString>(const QString&)>;
    // Turns the edited text into the text to keep (filters, limits).
    using InputFormatter = std::function<QString(const QString&)>;

    struct Settings {
        // Ignored when a controller is given: the controller's text is the field's.
        QString initialValue;
        std::optional<QString> label;
        std::optional<QString> hint;
        // None or 1: a single-line field. More: a multi-line field showing up to that many lines, scrolling beyond.
        std::optional<int> maxLines;
        std::function<void(const QString&)> onChanged;
        Validator validator;
        std::vector<InputFormatter> inputFormatters;
        // Off: the input method offers no corrections or predictions (addresses, keys, passwords).
        bool autocorrect = true;
        // The caller's controller, which must outlive the field; none: the field makes its own.
        TextFieldController* controller = nullptr;
    };

    explicit CustomTextFormField(Settings settings, QWidget* parent = nullptr);

    QString text() const { return controller_->text(); }
    void setText(const QString& text) { controller_->setText(text); }
    TextFieldController* controller() const { return controller_; }
    // The editor: a QLineEdit for a single-line field, else nullptr (see multiLineInput()).
    QLineEdit* input() const { return line_; }
    QPlainTextEdit* multiLineInput() const { return lines_; }
    bool isMultiLine() const { return lines_ != nullptr; }

    // Runs the validator and shows its message; true when there is none.
    bool validate();
    std::optional<QString> errorText() const;

    // The height of a multi-line editor showing `lines` lines in `font`, frame included.
    static int multiLineHeight(const QFontMetrics& metrics, int lines, int frame);

private:
    QWidget* editor() const;
    QString editorText() const;
    void showText(const QString& text);
    void edited(const QString& text);
    void followTextDirection();

    Settings settings_;
    QPointer<TextFieldController> controller_;
    QLabel* label_ = nullptr;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* lines_ = nullptr;
    QLabel* error_ = nullptr;
    // True while the field itself writes into the editor, so that the write is not taken for typing.
    bool showing_ = false;
};
