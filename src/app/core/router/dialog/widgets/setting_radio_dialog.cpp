/*
 * Offers labelled options as radio rows, where one click both chooses and closes. A row closes the
 * dialog with its own position and Reset with the default index, so both end in a normal result.
 * Cancel rejects instead and gives no index.
 */
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/setting_dialogs.h"
#include "gen/translations.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

SettingRadioDialog::SettingRadioDialog(const SettingRadioDialogArgs& args, platform::ProviderContainer& container,
                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("settingRadioDialog"));
    const auto texts = dialog_support::textsOf(container);
    DialogFrame frame(this, args.title);
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < args.labels.size(); ++i) {
        auto* row = new QRadioButton(args.labels[i]);
        row->setObjectName(QStringLiteral("option%1").arg(i));
        row->setAutoExclusive(false); // the arrow keys move the focus only
        row->setMinimumHeight(40);
        // At most one row matches; with a selected index out of range, no row is checked or given
        // the focus here.
        row->setChecked(i == args.selected);
        connect(row, &QRadioButton::clicked, this, [this, i] { dialog_result::closeWith(this, int(i)); });
        column->addWidget(row);
        if (i == args.selected)
            row->setFocus();
    }
    column->addStretch();
    frame.addBody(rows, true);
    auto* reset = frame.addButton(texts->common().reset(), material::Kind::text, QStringLiteral("reset"));
    // The default's index is copied, as args may not outlive the constructor. With a default of 2,
    // Reset closes just as a click on row 2 would.
    connect(reset, &QPushButton::clicked, this,
            [this, index = args.defaultIndex] { dialog_result::closeWith(this, index); });
    auto* cancel = frame.addButton(texts->common().cancel(), material::Kind::text, QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
