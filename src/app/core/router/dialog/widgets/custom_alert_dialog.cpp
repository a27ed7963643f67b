/*
 * Shows a message that can be selected and copied, with an optional extra action. Copy leaves the
 * dialog open, the action button closes it with true, and OK accepts without a value, which lets
 * the caller tell the two apart. The look depends on the arguments: a title brings the error icon,
 * and the script of the message sets its direction.
 */
#include "core/router/dialog/widgets/custom_alert_dialog.h"

#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/theme/widget/material_controls.h"
#include "gen/translations.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr int bodyWidth = 468;

} // namespace

CustomAlertDialog::CustomAlertDialog(const CustomAlertDialogArgs& args, platform::ProviderContainer& container,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"customAlertDialog"_s);
    const auto texts = dialog_support::textsOf(container);
    // A titled alert reports a failure: the error icon above its title, as the other dialogs show theirs.
    DialogFrame frame(this, args.title.value_or(QString()),
                      args.title ? std::optional<Glyph>(Glyph::errorOutline) : std::nullopt);

    auto* body = DialogFrame::bodyText(args.message, true);
    body->setObjectName(u"body"_s);
    // Decided by the message itself and not by the app's language, so an English error stays
    // left-aligned in a right-to-left interface.
    const bool rightToLeft = args.message.isRightToLeft();
    body->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Without AlignAbsolute, Qt mirrors left and right in a right-to-left widget, and AlignRight
    // would end up on the left.
    body->setAlignment(Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    frame.addBody(body, true, bodyWidth, bodyWidth);

    auto* copy = frame.addButton(texts->common().addToClipboard(), material::Kind::text, u"copy"_s);
    copy->setIcon(AppIcons::icon(Glyph::contentCopy, IconRole::primary));
    copy->setIconSize(QSize(material::iconSize, material::iconSize));
    // The text is put together now and captured by value, so the button does not depend on args
    // after the constructor returns.
    connect(copy, &QPushButton::clicked, this, [&container, text = clipboardText(args)] {
        dialog_support::copyText(container, text, true);
    });
    if (args.action) {
        auto* action = frame.addButton(*args.action, material::Kind::outlined, u"action"_s);
        // Keeps the action from becoming the default when it gets the focus; Enter stays with OK.
        action->setAutoDefault(false);
        connect(action, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, true); });
    }
    auto* ok = frame.addButton(texts->common().ok(), material::Kind::filled, u"ok"_s);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString CustomAlertDialog::clipboardText(const CustomAlertDialogArgs& args) {
    // The test is for a missing title, not an empty one: an empty title still puts two line breaks
    // before the message.
    if (!args.title)
        return args.message;
    return *args.title + u"\n\n"_s + args.message;
}
