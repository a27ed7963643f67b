#pragma once

#include "core/router/dialog/dialog_args.h"
#include "state/providers.h"

#include <QDialog>
#include <QUrl>

#include <array>

class QLabel;

// The consent to the terms of the service that serves a chained hop (WARP or Psiphon): a text with links to its
// terms and privacy policy, Decline (false) and Agree (true). Each link has an invisible focus stop before the text,
// so the keyboard reaches it: the link turns green while its stop has the focus, and an activate key opens it.
class ChainLicenseDialog final : public QDialog {
    Q_OBJECT

public:
    ChainLicenseDialog(const ChainLicenseDialogArgs& args, platform::ProviderContainer& container, QWidget* parent);

    // The pages behind the two links of a mode: the terms, then the privacy policy.
    static std::array<QUrl, 2> linkTargets(ChainMode mode);

private:
    void openLink(int index);
    void render();

    platform::ProviderContainer& container_;
    ChainMode mode_;
    std::array<QUrl, 2> targets_;
    std::array<QWidget*, 2> stops_{};
    QLabel* description_ = nullptr;
};
