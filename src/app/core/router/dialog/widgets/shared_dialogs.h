#pragma once

#include "core/router/dialog/dialog_args.h"
#include "state/providers.h"

#include <QDialog>

// The general dialogs the dialog service opens for every part of the app. Each closes itself with its value
// (dialog_result::closeWith); Escape or the close button closes with none.

// Icon, title, message; Cancel (false) and the positive button (true).
class ConfirmationDialog final : public QDialog {
    Q_OBJECT
public:
    ConfirmationDialog(const ConfirmationDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);
};

// The wait for the administrator's permission to install the privileged service; only Back closes it (with
// VpnAdminBgDialogResult::cancel); the service removes it when the installation ends first.
class VpnAdminBgServiceDialog final : public QDialog {
    Q_OBJECT
public:
    VpnAdminBgServiceDialog(const VpnAdminBgServiceDialogArgs& args, platform::ProviderContainer& container,
                            QWidget* parent);
};

// "Choose a profile": how to get a profile, the bot's link (the dialog stays open) and OK.
class NoActiveProfileDialog final : public QDialog {
    Q_OBJECT
public:
    NoActiveProfileDialog(platform::ProviderContainer& container, QWidget* parent);
};

// The notice before connecting with experimental options, with the stored opt-out and a way to the settings.
class ExperimentalFeatureNoticeDialog final : public QDialog {
    Q_OBJECT
public:
    ExperimentalFeatureNoticeDialog(platform::ProviderContainer& container, QWidget* parent);

private:
    std::vector<platform::Subscription> subscriptions_;
};

// The offer to search on without a time limit (English texts in English, Persian ones otherwise).
class DeepSearchDialog final : public QDialog {
    Q_OBJECT
public:
    DeepSearchDialog(const DeepSearchDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);
};

// The consent text of a free profile, rendered from Markdown with its spaced links repaired.
class FreeProfileConsentDialog final : public QDialog {
    Q_OBJECT
public:
    FreeProfileConsentDialog(const FreeProfileConsentDialogArgs& args, platform::ProviderContainer& container,
                             QWidget* parent);
};

// "When closing the window": one radio row per action (ask, hide, exit); choosing one closes with it.
class ActionsAtClosingDialog final : public QDialog {
    Q_OBJECT
public:
    ActionsAtClosingDialog(const ActionsAtClosingDialogArgs& args, platform::ProviderContainer& container,
                           QWidget* parent);
};
