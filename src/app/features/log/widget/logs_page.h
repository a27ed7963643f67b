#pragma once

#include "async/subscription.h"
#include "features/log/notifier/logs_overview_notifier.h"
#include "state/providers.h"

#include <QWidget>
#include <vector>

class LogFilterBar;
class LogListModel;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The live logs: the filtered ring in a list that follows new records while it is scrolled to within 24 pixels
// of its end, the pause, clear and share actions, the buffer size, and the filters with the search field.
class LogsPage : public QWidget {
    Q_OBJECT
public:
    // Closer to the end than this, the list follows new records.
    static constexpr int followDistance = 24;

    explicit LogsPage(platform::ProviderContainer& container, QWidget* parent = nullptr);

    bool following() const { return following_; }
    QListView* list() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildBar();
    void display(const LogsOverviewState& state);
    void followIfAtEnd();
    void openRowMenu(const QPoint& position);
    LogsOverviewNotifier& notifier();

    platform::ProviderContainer& container_;
    LogListModel* model_;
    QListView* list_;
    QStackedWidget* body_;
    LogFilterBar* filters_;
    QToolButton* back_;
    QToolButton* pause_;
    QPushButton* buffer_;
    bool following_ = true;
    std::optional<LogsOverviewState> shown_;
    std::vector<platform::Subscription> subscriptions_;
};
