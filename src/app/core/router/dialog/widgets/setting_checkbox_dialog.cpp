/*
 * Lets the user tick sniffed protocols and hands back the resulting list. The constructor copies
 * the caller's selection into state_ and builds a check box per protocol; a click changes state_
 * first and then redraws the box from it. Done closes with state_ as it then stands, while Cancel
 * rejects and drops the ticks.
 */
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/setting_dialogs.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

SettingCheckboxDialog::SettingCheckboxDialog(const SettingCheckboxDialogArgs& args,
                                             platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent)
    , state_(args.selected) {
    setObjectName(QStringLiteral("settingCheckboxDialog"));
    const auto texts = dialog_support::textsOf(container);
    DialogFrame frame(this, args.title);
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const QString& protocol : sniffedProtocols()) {
        auto* row = new QCheckBox(args.texts.value(protocol, protocol));
        row->setObjectName(protocol);
        row->setMinimumHeight(40);
        row->setChecked(state_.contains(protocol));
        // clicked comes from the user's action and not from setChecked(), so setting the box back
        // from state_ can't start another toggle.
        connect(row, &QCheckBox::clicked, this, [this, protocol, row] {
            state_ = toggledSelection(state_, protocol);
            row->setChecked(state_.contains(protocol));
        });
        column->addWidget(row);
    }
    frame.addBody(rows, true);
    // Must follow addBody(): only then does rows have these two ancestors, the viewport and the
    // scroll area around it. The cap goes on the scroll area, so a longer list scrolls.
    rows->parentWidget()->parentWidget()->setMaximumHeight(300);
    auto* cancel = frame.addButton(texts->common().cancel(), material::Kind::text, QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* done = frame.addButton(texts->common().done(), material::Kind::text, QStringLiteral("done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, state_); });
}
