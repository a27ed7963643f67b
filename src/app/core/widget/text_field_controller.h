#pragma once

#include <QObject>
#include <QString>

// The text of a text field, held apart from the field so that its owner can read and set it while the field lives
// (a form filled in code, a text cleared after sending). A field given no controller makes and owns its own.
class TextFieldController final : public QObject {
    Q_OBJECT
public:
    explicit TextFieldController(QString text = {}, QObject* parent = nullptr)
        : QObject(parent)
        , text_(std::move(text)) {}

    const QString& text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_)
            return;
        text_ = text;
        Q_EMIT textChanged(text_);
    }
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString text_;
};
