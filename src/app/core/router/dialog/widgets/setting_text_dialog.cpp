/*
 * Asks for one text and closes with it trimmed once it passes validation. The constructor wraps
 * the caller's validator in one that also rejects an empty text, gives it to the form field, and
 * lets OK close only when the field validates. Otherwise the dialog stays open.
 */
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/setting_dialogs.h"
#include "core/widget/custom_text_form_field.h"
#include "gen/translations.h"

#include <QPushButton>

SettingTextDialog::SettingTextDialog(const SettingTextDialogArgs& args, platform::ProviderContainer& container,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("settingTextDialog"));
    const auto texts = dialog_support::textsOf(container);
    DialogFrame frame(this, QString());
    const QString emptyError = texts->pages().settings().routing().routeRule().rule().canNotBeEmpty();
    CustomTextFormField::Settings settings;
    settings.initialValue = args.value;
    settings.label = args.title;
    // The empty check comes first, so the caller's validator never sees an empty text;
    // std::nullopt means no error. The validator is copied, since the field uses it after args may
    // be gone.
    settings.validator = [validator = args.validator, emptyError](const QString& text) -> std::optional<QString> {
        if (text.isEmpty())
            return emptyError;
        return validator ? validator(text) : std::nullopt;
    };
    auto* field = new CustomTextFormField(std::move(settings));
    field->setObjectName(QStringLiteral("field"));
    frame.addBody(field);
    auto* cancel = frame.addButton(texts->common().cancel(), material::Kind::text, QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* ok = frame.addButton(texts->common().ok(), material::Kind::text, QStringLiteral("ok"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this, field] {
        // Surrounding spaces are dropped from the result, so " dns " closes as "dns".
        if (field->validate())
            dialog_result::closeWith(this, field->text().trimmed());
    });
    field->input()->setFocus();
}
