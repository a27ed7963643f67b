#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

// Edits one value of a proxy in place: a single-line field under its label, the error of the trimmed text under
// it, cancel and save (enabled only while the text is valid; Enter saves only then). Saving hands over the trimmed
// text.
class ProxyFieldEditor final : public QWidget {
    Q_OBJECT

public:
    // The error text of a trimmed text, none when it is valid.
    using Validator = std::function<std::optional<QString>(const QString& trimmed)>;

    struct Texts {
        QString label;
        QString cancel;
        QString save;
        // The reveal button's tool tips of a password field.
        QString show;
        QString hide;
    };

    ProxyFieldEditor(const Texts& texts, const QString& initial, Validator validator, bool digitsOnly,
                     QWidget* parent);

    std::function<void(const QString& trimmed)> onSave;
    std::function<void()> onCancel;

    // Adds the button under the field that removes the value.
    void addRemoveAction(const QString& label, std::function<void()> remove);

    // Valid: a whole number from 1024 to 65535 (leading zeros allowed).
    static std::optional<qint64> portOf(const QString& trimmed);

protected:
    // Enter saves here and goes no further: the dialog's default button must not see it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void validate();
    void save();

    Validator validator_;
    QLineEdit* field_ = nullptr;
    QLabel* error_ = nullptr;
    QToolButton* save_ = nullptr;
};
