#pragma once

#include "async/clock.h"
#include "async/subscription.h"
#include "core/logger/logger.h"
#include "features/profile/model/profile_entity.h"
#include "features/proxy/keep_top/keep_top_counts.h"
#include "features/proxy/keep_top/keep_top_footer_state.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CountryPill;
class FadeSlideIn;
class KeepTopRunBar;
class QLabel;
class QPushButton;
class Translations;

// Follows the active profile and the number of its proxies (0 while unknown), and calls changed after each change.
class ActiveProfileCount {
public:
    ActiveProfileCount(platform::ProviderContainer& container, std::function<void()> changed);

    const std::optional<ProfileEntity>& profile() const { return profile_; }
    int total() const { return total_; }

private:
    platform::ProviderContainer& container_;
    std::function<void()> changed_;
    std::optional<ProfileEntity> profile_;
    int total_ = 0;
    QString countFor_;
    platform::Subscription countSubscription_;
    platform::Subscription profileSubscription_;
};

// The card under the proxy list: how many of the active profile's proxies run and how keep top keeps them, with its
// controls in place. The page hands it the shown group.
class Transition;

class KeepTopFooter final : public QFrame, private AppLogger {
public:
    // The card fades and rises into its place when it is first shown.
    static constexpr std::chrono::milliseconds entranceTime{350};

    explicit KeepTopFooter(platform::ProviderContainer& container, QWidget* parent = nullptr);

    // The shown group (null while there is none): its items, what of them runs and whether the core is picking.
    void setGroup(std::shared_ptr<const kcore::OutboundGroup> group);
    bool busy() const { return busy_; }
    // Runs one notifier action while the card is busy; a failure is logged and shown as a toast.
    QCoro::Task<void> apply(std::function<QCoro::Task<void>(class KeepTopNotifier&)> action);
    const FadeSlideIn& entrance() const { return *entrance_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // The texts that refresh does not set (built once, and again for a new language).
    void applyTexts();
    void setRegions(QStringList regions);
    QCoro::Task<void> applyRegions(QStringList regions);
    QCoro::Task<void> openRegions(std::function<void()> open);
    QCoro::Task<void> runRetest(QStringList tags);
    void testAgain();
    void setRetestMarks(QHash<QString, qint64> marks);
    void toggleCountMenu();

    platform::ProviderContainer& container_;
    platform::Clock& clock_;
    std::shared_ptr<const Translations> texts_;
    std::optional<ProfileEntity> profile_;
    int total_ = 0;
    std::unique_ptr<ActiveProfileCount> active_;
    std::shared_ptr<const kcore::OutboundGroup> group_;
    const OutboundItems& items() const;
    // Of the group, once a profile asks for it; none until then.
    std::optional<int> runningCount_;
    bool picking_ = false;
    bool busy_ = false;
    std::optional<QStringList> pendingRegions_;
    QHash<QString, qint64> retestMarks_;
    std::unique_ptr<platform::TimerHandle> retestExpiry_;
    KeepTopFooterState state_;
    // The big number counts to a new value over 500 ms; the first value and a core that is picking show at once.
    Transition* count_ = nullptr;
    bool countShown_ = false;
    FadeSlideIn* entrance_ = nullptr;
    bool entered_ = false;

    QLabel* big_ = nullptr;
    QLabel* ofTotal_ = nullptr;
    QLabel* word_ = nullptr;
    QLabel* tally_ = nullptr;
    QPushButton* change_ = nullptr;
    KeepTopRunBar* bar_ = nullptr;
    QPushButton* mode_ = nullptr;
    CountryPill* region_ = nullptr;
    QFrame* faster_ = nullptr;
    QLabel* fasterText_ = nullptr;
    QPushButton* showAll_ = nullptr;
    QFrame* resting_ = nullptr;
    QLabel* restingTitle_ = nullptr;
    QPushButton* retest_ = nullptr;
    QLabel* bigNote_ = nullptr;
    QPointer<QFrame> countMenu_;
    platform::Subscription language_;
};

// The app bar's keep-top button: opens the keep-top dialog for the active profile.
class KeepTopAction final : public QToolButton {
public:
    explicit KeepTopAction(platform::ProviderContainer& container, QWidget* parent = nullptr);

private:
    void refresh();

    platform::ProviderContainer& container_;
    std::unique_ptr<ActiveProfileCount> active_;
    platform::Subscription language_;
};
