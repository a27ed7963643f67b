#pragma once

#include "features/app_update/model/app_update_state.h"
#include "state/providers.h"

#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

// The application's identity and version, the update rows (on the general release channel only), the working
// directory, the problem report and the project's links.
class AboutPage final : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(platform::ProviderContainer& container, QWidget* parent = nullptr);

    // Whether the update rows are shown: only builds of the general channel update themselves.
    bool showsUpdateRows() const;

private:
    void buildRows(QVBoxLayout* list);
    // The toast or dialog a check's outcome calls for.
    void react(const AppUpdateState& state);

    platform::ProviderContainer& container_;
    std::vector<platform::Subscription> subscriptions_;
    QToolButton* back_ = nullptr;
    QLabel* version_ = nullptr;
    QWidget* updateRows_ = nullptr;
};
