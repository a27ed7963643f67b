/*
 * Offers a list of titles as radio rows and closes as soon as one is clicked, with that row's
 * index as the result. The constructor does all the work: it builds the rows, puts them in a
 * scrolling body, adds Reset and Cancel, focuses the current row and limits the height. The
 * handlers capture the index or callback they need by value.
 */
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/setting_dialogs.h"
#include "core/widget/country_flag.h"
#include "gen/translations.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

SettingPickerDialog::SettingPickerDialog(const SettingPickerDialogArgs& args, platform::ProviderContainer& container,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("settingPickerDialog"));
    const auto texts = dialog_support::textsOf(container);
    DialogFrame frame(this, args.title);
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QRadioButton* current = nullptr;
    for (qsizetype i = 0; i < args.titles.size(); ++i) {
        auto* row = new QRadioButton(args.titles[i]);
        row->setObjectName(QStringLiteral("option%1").arg(i));
        // Not exclusive: the arrow keys move the focus only; a click or Space chooses.
        row->setAutoExclusive(false);
        row->setMinimumHeight(40);
        // flags may be shorter than titles: with three titles and one flag, rows 1 and 2 get no
        // icon.
        if (i < args.flags.size() && !args.flags[i].isEmpty()) {
            row->setIcon(countryFlagIcon(args.flags[i]));
            row->setIconSize(QSize(28, 28));
        }
        // A selected index outside the list, such as -1, checks no row and leaves current null, so
        // the focus step below is skipped.
        row->setChecked(i == args.selected);
        if (i == args.selected)
            current = row;
        connect(row, &QRadioButton::clicked, this, [this, i] { dialog_result::closeWith(this, int(i)); });
        column->addWidget(row);
    }
    column->addStretch();
    frame.addBody(rows, true);
    auto* reset = frame.addButton(texts->common().reset(), material::Kind::text, QStringLiteral("reset"));
    // onReset is copied because args may be gone by the time of the click.
    connect(reset, &QPushButton::clicked, this, [this, onReset = args.onReset] {
        if (onReset)
            onReset();
        reject();
    });
    auto* cancel = frame.addButton(texts->common().cancel(), material::Kind::text, QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (current) {
        current->setFocus();
        // Scrolled into view once laid out.
        QTimer::singleShot(0, current, [current] {
            if (auto* area = current->parentWidget())
                area->update();
        });
    }
    // A height hint of 900 opens at 560 and the rows scroll; a hint of 300 stays 300.
    resize(sizeHint().width(), std::min(sizeHint().height(), 560));
}
