#include "core/router/dialog/widgets/custom_alert_dialog.h"

#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "gen/translations.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int bodyWidth = 468;

} // namespace

CustomAlertDialog::CustomAlertDialog(const CustomAlertDialogArgs& args, platform::ProviderContainer& container,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"customAlertDialog"_s);
    const auto texts = dialog_support::textsOf(container);
    auto* layout = new QVBoxLayout(this);
    if (args.title) {
        setWindowTitle(*args.title);
        layout->addWidget(dialog_support::titleLabel(*args.title, this));
    }

    auto* body = new QLabel(args.message);
    body->setObjectName(u"body"_s);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const bool rightToLeft = args.message.isRightToLeft();
    body->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    body->setAlignment((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(bodyWidth);
    scroll->setWidget(body);
    layout->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* copy = new QPushButton(QIcon::fromTheme(u"edit-copy"_s), texts->common().addToClipboard(), this);
    copy->setObjectName(u"copy"_s);
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, [&container, text = clipboardText(args)] {
        dialog_support::copyText(container, text, true);
    });
    buttons->addWidget(copy);
    if (args.action) {
        auto* action = new QPushButton(*args.action, this);
        action->setObjectName(u"action"_s);
        action->setAutoDefault(false);
        connect(action, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, true); });
        buttons->addWidget(action);
    }
    auto* ok = new QPushButton(texts->common().ok(), this);
    ok->setObjectName(u"ok"_s);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}

QString CustomAlertDialog::clipboardText(const CustomAlertDialogArgs& args) {
    if (!args.title)
        return args.message;
    return *args.title + u"\n\n"_s + args.message;
}
