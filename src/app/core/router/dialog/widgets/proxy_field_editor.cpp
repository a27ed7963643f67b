/*
 * An inline editor for one text value that reports its result through callbacks and leaves its own
 * removal to the owner. Each text change runs validate, which updates the error label and the save
 * button. The save button and the Enter key both lead to save, which checks the text again before
 * calling onSave. The owner sets onSave and onCancel after construction, so both are tested when
 * they are needed.
 */
#include "core/router/dialog/widgets/proxy_field_editor.h"

#include "core/theme/app_icons.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ProxyFieldEditor::ProxyFieldEditor(const Texts& texts, const QString& initial, Validator validator,
                                   bool digitsOnly, QWidget* parent)
    : QWidget(parent)
    , validator_(std::move(validator)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(texts.label, this));
    auto* row = new QHBoxLayout;
    field_ = new QLineEdit(initial, this);
    field_->setObjectName(u"field"_s);
    field_->setLayoutDirection(Qt::LeftToRight);
    // The pattern keeps other characters out but accepts an empty text and any length, so range
    // checks remain the job of validator_.
    if (digitsOnly)
        field_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), field_));
    else
        field_->setFont(QFont(u"monospace"_s));
    row->addWidget(field_, 1);
    // A field that is not digits only is treated as a secret: it starts masked and gets a reveal
    // button.
    if (!digitsOnly) {
        // Masked by default, so the secret does not stand on the screen for anyone looking on.
        field_->setEchoMode(QLineEdit::Password);
        auto* reveal = new QToolButton(this);
        reveal->setObjectName(u"reveal"_s);
        reveal->setCheckable(true);
        reveal->setIcon(AppIcons::icon(Glyph::visibility));
        reveal->setToolTip(texts.show);
        // texts is captured by value, because the constructor's reference may no longer be valid
        // when the button is toggled.
        connect(reveal, &QToolButton::toggled, this, [this, reveal, texts](bool shown) {
            field_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
            reveal->setIcon(AppIcons::icon(shown ? Glyph::visibilityOff : Glyph::visibility));
            reveal->setToolTip(shown ? texts.hide : texts.show);
        });
        row->addWidget(reveal);
    }
    auto* cancel = new QToolButton(this);
    cancel->setObjectName(u"cancel"_s);
    cancel->setText(u"×"_s);
    cancel->setToolTip(texts.cancel);
    row->addWidget(cancel);
    save_ = new QToolButton(this);
    save_->setObjectName(u"save"_s);
    save_->setText(u"✓"_s);
    save_->setToolTip(texts.save);
    row->addWidget(save_);
    layout->addLayout(row);
    error_ = new QLabel(this);
    error_->setObjectName(u"error"_s);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(0xB3, 0x26, 0x1E));
    error_->setPalette(errorPalette);
    layout->addWidget(error_);

    connect(field_, &QLineEdit::textChanged, this, [this] { validate(); });
    field_->installEventFilter(this);
    connect(save_, &QToolButton::clicked, this, [this] { save(); });
    connect(cancel, &QToolButton::clicked, this, [this] {
        if (onCancel)
            onCancel();
    });
    // The initial text was set before textChanged was connected, so the first check is made by
    // hand.
    validate();
    field_->setFocus();
}

void ProxyFieldEditor::addRemoveAction(const QString& label, std::function<void()> remove) {
    auto* button = new QPushButton(QIcon::fromTheme(u"changes-allow"_s), label, this);
    button->setObjectName(u"remove"_s);
    button->setAutoDefault(false);
    // remove is called without a test, so it must hold a callable.
    connect(button, &QPushButton::clicked, this, [remove = std::move(remove)] { remove(); });
    layout()->addWidget(button);
}

bool ProxyFieldEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            save();
            // The key is consumed even when save rejects the text, so an invalid value plus Enter
            // does not reach the dialog.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<qint64> ProxyFieldEditor::portOf(const QString& trimmed) {
    bool ok = false;
    // An empty text fails to parse and gives none. "01080" gives 1080, while "80" and "70000"
    // parse but fall outside the range.
    const qint64 port = trimmed.toLongLong(&ok);
    if (!ok || port < 1024 || port > 65535)
        return std::nullopt;
    return port;
}

void ProxyFieldEditor::validate() {
    // The validator sees the same trimmed text that save hands over, so surrounding spaces neither
    // cause an error nor get stored.
    const auto error = validator_(field_->text().trimmed());
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
    save_->setEnabled(!error.has_value());
}

void ProxyFieldEditor::save() {
    const QString trimmed = field_->text().trimmed();
    // Checked again here because Enter arrives through the event filter even while the save button
    // is disabled.
    if (validator_(trimmed) || !onSave)
        return;
    onSave(trimmed);
}
