/*
 * Asks a yes-or-no question in a DialogFrame, with the message in a scrollable body. Each button
 * hands a bool to dialog_result::closeWith: true to search, false to decline.
 */
#include "core/localization/locale_preferences.h"
#include "core/router/dialog/consent_markdown.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/shared_dialogs.h"

#include <QLabel>
#include <QPushButton>

DeepSearchDialog::DeepSearchDialog(const DeepSearchDialogArgs& args, platform::ProviderContainer& container,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("deepSearchDialog"));
    const bool english = container.read(localePreferencesProvider) == AppLocale::en;
    const DeepSearchTexts texts = deepSearchTexts(english, args.name);
    // The same flag picks the texts and the direction, so every locale but en gets the non-English
    // texts laid out right to left.
    if (!english)
        setLayoutDirection(Qt::RightToLeft);
    DialogFrame frame(this, texts.title, Glyph::travelExplore);
    frame.addBody(DialogFrame::bodyText(texts.message), true);
    auto* notNow = frame.addButton(texts.notNow, material::Kind::text, QStringLiteral("notNow"));
    connect(notNow, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, false); });
    auto* search = frame.addButton(texts.deepSearch, material::Kind::filled, QStringLiteral("deepSearch"));
    // addButton switches autoDefault off, so Enter reaches this button only because it is made the
    // default.
    search->setDefault(true);
    connect(search, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, true); });
}
