/*
 * Shows a notice answered with true to connect or false to cancel, plus an opt-out check box and a
 * shortcut to the settings page. The check box is tied both ways to a stored preference, so a
 * change counts at once, whichever button is pressed afterwards. The settings button also answers
 * false, then navigates in a later turn of the event loop.
 */
#include "async/detached.h"
#include "core/preferences/preferences.h"
#include "core/router/app_router/app_router_notifier.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_host.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/shared_dialogs.h"
#include "core/theme/widget/material_controls.h"
#include "gen/translations.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

ExperimentalFeatureNoticeDialog::ExperimentalFeatureNoticeDialog(platform::ProviderContainer& container,
                                                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("experimentalFeatureNoticeDialog"));
    // Kept in a local so that the texts stay alive while notice and the calls below read from
    // them.
    const auto texts = dialog_support::textsOf(container);
    const auto& notice = texts->dialogs().experimentalNotice();
    DialogFrame frame(this, notice.title());

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(DialogFrame::bodyText(notice.msg()));
    auto* optOut = new QCheckBox(notice.disable());
    optOut->setObjectName(QStringLiteral("dontShowAgain"));
    column->addWidget(optOut);
    // The opt-out shows the stored value and stores every change.
    subscriptions_.push_back(container.listen(
        disableExperimentalFeatureNoticeProvider, [optOut](bool disabled) { optOut->setChecked(disabled); },
        {.fireImmediately = true}));
    // Connected after the listener's immediate first call, so showing the stored value does not
    // write it back. A later change from outside does pass through here once and stops there,
    // because setChecked with an unchanged value emits nothing.
    connect(optOut, &QCheckBox::toggled, this, [&container](bool disabled) {
        platform::startDetached(container.notifier(disableExperimentalFeatureNoticeProvider).update(disabled));
    });

    auto* settings = new QToolButton;
    settings->setObjectName(QStringLiteral("settings"));
    settings->setAutoRaise(true);
    settings->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    settings->setIcon(AppIcons::icon(Glyph::settings));
    settings->setText(texts->pages().settings().title());
    settings->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    settings->setMinimumHeight(48);
    column->addWidget(settings);
    connect(settings, &QToolButton::clicked, this, [this, &container] {
        // The timer's context object is the router, not this dialog, so the navigation still
        // happens if the dialog is deleted first. Its lambda leaves this out for the same reason.
        dialog_result::closeWith(this, false);
        // The route changes after the dialog has gone.
        QTimer::singleShot(0, container.read(appRouterNotifierProvider), [&container] {
            platform::startDetached(container.read(appRouterNotifierProvider)->goNamed(QStringLiteral("settings")));
        });
    });
    // Equal limits fix the body's width at 468.
    frame.addBody(body, true, 468, 468);

    auto* cancel = frame.addButton(texts->common().cancel().toUpper(), material::Kind::text, QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, false); });
    auto* connectButton = frame.addButton(texts->connection().connect(), material::Kind::text, QStringLiteral("connect"));
    // Makes Enter answer true.
    connectButton->setDefault(true);
    connect(connectButton, &QPushButton::clicked, this, [this] { dialog_result::closeWith(this, true); });
}
