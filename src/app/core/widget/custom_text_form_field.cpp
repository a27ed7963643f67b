#include "core/widget/custom_text_form_field.h"

#include "core/utils/text_direction.h"

#include <QGuiApplication>
#include <QVBoxLayout>

#include <algorithm>

CustomTextFormField::CustomTextFormField(Settings settings, QWidget* parent)
    : QWidget(parent)
    , settings_(std::move(settings)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (settings_.label) {
        label_ = new QLabel(*settings_.label, this);
        label_->setObjectName(QStringLiteral("label"));
        layout->addWidget(label_);
    }
    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("input"));
    input_->setText(settings_.initialValue);
    input_->setTextMargins(4, 0, 4, 0);
    if (settings_.hint) {
        input_->setPlaceholderText(*settings_.hint);
        QFont small = input_->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        input_->setFont(small);
    }
    if (label_)
        label_->setBuddy(input_);
    layout->addWidget(input_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setForegroundRole(QPalette::BrightText);
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);

    connect(input_, &QLineEdit::textEdited, this, &CustomTextFormField::edited);
    connect(input_, &QLineEdit::textChanged, this, &CustomTextFormField::followTextDirection);
    // The keyboard's "next" action.
    connect(input_, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    followTextDirection();
}

void CustomTextFormField::setText(const QString& text) {
    input_->setText(text);
}

void CustomTextFormField::edited(const QString& text) {
    QString kept = text;
    for (const auto& format : settings_.inputFormatters)
        kept = format(kept);
    if (kept != text) {
        const int cursor = input_->cursorPosition() - static_cast<int>(text.size() - kept.size());
        input_->setText(kept);
        input_->setCursorPosition(std::max(0, cursor));
    }
    if (settings_.onChanged)
        settings_.onChanged(kept);
}

void CustomTextFormField::followTextDirection() {
    const auto direction = inputTextDirection(input_->text());
    input_->setLayoutDirection(direction.value_or(QGuiApplication::layoutDirection()));
}

bool CustomTextFormField::validate() {
    const auto error = errorText();
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
    return !error;
}

std::optional<QString> CustomTextFormField::errorText() const {
    return settings_.validator ? settings_.validator(input_->text()) : std::nullopt;
}
