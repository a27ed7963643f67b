#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The app's text input with a form check: an optional label above, the hint inside (small body style), the
// validator's message below once validate() ran. Dense; Return moves to the next field; the text direction
// follows what was typed. Nothing is checked while typing.
class CustomTextFormField final : public QWidget {
    Q_OBJECT
public:
    // Answers the error text, or nothing when the value is fine.
    using Validator = std::function<std::optional<QString>(const QString&)>;
    // Turns the edited text into the text to keep (filters, limits).
    using InputFormatter = std::function<QString(const QString&)>;

    struct Settings {
        QString initialValue;
        std::optional<QString> label;
        std::optional<QString> hint;
        std::optional<int> maxLines;
        std::function<void(const QString&)> onChanged;
        Validator validator;
        std::vector<InputFormatter> inputFormatters;
        bool autocorrect = true;
    };

    explicit CustomTextFormField(Settings settings, QWidget* parent = nullptr);

    QString text() const { return input_->text(); }
    void setText(const QString& text);
    QLineEdit* input() const { return input_; }

    // Runs the validator and shows its message; true when there is none.
    bool validate();
    std::optional<QString> errorText() const;

private:
    void edited(const QString& text);
    void followTextDirection();

    Settings settings_;
    QLabel* label_ = nullptr;
    QLineEdit* input_ = nullptr;
    QLabel* error_ = nullptr;
};
