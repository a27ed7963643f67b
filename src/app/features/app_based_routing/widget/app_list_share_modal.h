#pragma once

#include "features/app_based_routing/model/app_list_share_args.h"
#include "state/providers.h"

#include <QDialog>

// The invitation to share changes to the automatic selection: the region and mode, the added and removed apps,
// and the button that continues to the pre-filled public issue.
class AppListShareModal final : public QDialog {
    Q_OBJECT

public:
    AppListShareModal(const AppListShareModalArgs& args, platform::ProviderContainer& container, QWidget* window);
};
