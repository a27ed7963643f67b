#pragma once

#include "async/subscription.h"
#include "features/proxy/notifier/proxies_overview_notifier.h"
#include "features/proxy/widget/proxy_tile_delegate.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace platform {
class ProviderContainer;
}
class ProxyGridModel;
class ProxyGridView;
class ProxyListModel;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class FloatingButton;
class Translations;

// The "proxies" route: the outbounds of the running core's first group in a grid of tiles, with the sort and
// signal-style menus, the speed-test and test-delay buttons, and the sleeping proxies behind their header. It
// holds no state of its own: the list follows the proxies overview notifier row by row.
class ProxiesOverviewPage : public QWidget {
    Q_OBJECT
public:
    explicit ProxiesOverviewPage(platform::ProviderContainer& container, QWidget* parent = nullptr);
    ~ProxiesOverviewPage() override;

    ProxyGridView* grid() const { return grid_; }
    ProxyListModel* listModel() const { return list_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBar(QWidget* bar);
    // Every text of the page from texts_ (built once, and again for a new language).
    void applyTexts();
    void showState(const platform::AsyncValue<ProxiesGroup>& state);
    void onTapped(const QString& tag, ProxyTileDelegate::Part part);
    void onHeld(const QString& tag, ProxyTileDelegate::Part part);
    const kcore::OutboundInfo* outboundOf(const QString& tag) const;
    QWidget* makeRestingHeader();
    void placeButtons();
    void openSpeedTest();
    ProxiesOverviewNotifier& notifier() const;

    platform::ProviderContainer& container_;
    std::shared_ptr<const Translations> texts_;
    std::vector<platform::Subscription> subscriptions_;
    ProxyListModel* list_ = nullptr;
    ProxyGridModel* gridModel_ = nullptr;
    ProxyTileDelegate* delegate_ = nullptr;
    ProxyGridView* grid_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* retry_ = nullptr;
    QToolButton* back_ = nullptr;
    class QMenu* sortMenu_ = nullptr;
    class QAction* signal_ = nullptr;
    QToolButton* sort_ = nullptr;
    QToolButton* more_ = nullptr;
    class KeepTopFooter* keepTop_ = nullptr;
    FloatingButton* speedTest_ = nullptr;
    FloatingButton* testDelay_ = nullptr;
    bool showResting_ = true;
};
