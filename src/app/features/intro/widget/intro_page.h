#pragma once

#include "state/providers.h"

#include <QUrl>
#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QPushButton;
class BusyIndicator;
class PrefTile;

// The first-run introduction: logo, banner, language, region and error-report choices, the terms and project
// links, and Start, which stores that the introduction is done (the router then leaves the page). The first page
// built in a run starts the automatic region selection.
class IntroPage final : public QWidget {
    Q_OBJECT
public:
    explicit IntroPage(platform::ProviderContainer& container, QWidget* parent = nullptr);

    // The four link stops in order: terms, privacy, source, licence.
    static std::array<QUrl, 4> linkTargets();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void openLink(int index);
    void renderLinks();
    void retranslate();
    void startApp();

    platform::ProviderContainer& container_;
    std::vector<platform::Subscription> subscriptions_;
    std::array<QWidget*, 4> stops_{};
    QWidget* logo_ = nullptr;
    QLabel* banner_ = nullptr;
    QPushButton* privacy_ = nullptr;
    QLabel* terms_ = nullptr;
    QLabel* info_ = nullptr;
    PrefTile* region_ = nullptr;
    QPushButton* start_ = nullptr;
    BusyIndicator* busy_ = nullptr;
    std::shared_ptr<bool> starting_ = std::make_shared<bool>(false);
};
