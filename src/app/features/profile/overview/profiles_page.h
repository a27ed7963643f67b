#pragma once

#include "async/clock.h"
#include "async/subscription.h"
#include "features/profile/model/profile_entity.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

namespace platform {
class ProviderContainer;
}
class BusyIndicator;
class ProfilesListView;
class ProfilesModel;
class ErrorBodyPlaceholder;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class Translations;

// The profiles branch: every stored profile as a tile, with update all, remove inactive, sort and "Add profile".
class ProfilesPage final : public QWidget {
    Q_OBJECT

public:
    explicit ProfilesPage(platform::ProviderContainer& container, QWidget* parent = nullptr);
    ~ProfilesPage() override;

    ProfilesModel* model() const { return model_; }
    ProfilesListView* list() const { return list_; }

    // The flows behind the buttons and the tile menu, callable from tests.
    void updateAll();
    void removeInactive();
    void openSort();
    void openAddProfile();
    void select(int row);
    void openMenu(int row, QPoint globalPosition);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void showList(const std::vector<ProfileEntity>& profiles);
    // Follows the update states of the remote profiles on screen (and a screen around them), and no others.
    void followShownUpdates();
    void scheduleFollowing();
    std::vector<QString> shownRemoteIds() const;
    void placeAddButton();
    std::shared_ptr<const Translations> texts() const;

    platform::ProviderContainer& container_;
    ProfilesModel* model_;
    ProfilesListView* list_;
    QLabel* title_;
    QToolButton* back_;
    QToolButton* updateAll_;
    QToolButton* removeInactive_;
    QToolButton* sort_;
    QPushButton* add_;
    QStackedWidget* body_;
    ErrorBodyPlaceholder* error_;
    BusyIndicator* loading_;
    // Profiles whose selection is being written: a second tap waits for it.
    QSet<QString> selecting_;
    struct IdHash {
        std::size_t operator()(const QString& id) const noexcept { return qHash(id); }
    };
    std::unordered_map<QString, platform::Subscription, IdHash> updateListenings_;
    std::map<QString, std::unique_ptr<platform::TimerHandle>> updatedTimers_;
    std::vector<platform::Subscription> subscriptions_;
    // How many lists the profiles notifier had delivered when the model last took one.
    quint64 shownLists_ = 0;
    bool followingScheduled_ = false;
};
