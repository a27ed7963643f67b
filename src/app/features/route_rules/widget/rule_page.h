#pragma once

#include "async/clock.h"
#include "features/route_rules/rule_notifier.h"
#include "features/settings/widget/option_page.h"

class QPushButton;
class QToolButton;
class QVariantAnimation;

// The horizontal offset of the locked notice's shake at t (0..1 of 400 ms): 0, −8, 8, −4, 0 over four stretches
// weighted 1, 2, 2, 1, eased out.
double lockedNoticeShake(double t);

// "A built-in rule cannot be changed…": takes no room until a guarded row is tapped, then shows in the error
// container colours and shakes with every tap.
class LockedNotice final : public QWidget {
    Q_OBJECT

public:
    LockedNotice(const QString& text, platform::Clock& clock, QWidget* parent = nullptr);
    void highlight();
    bool highlighted() const { return isVisibleTo(parentWidget()); }
    static void setAnimationsEnabled(bool enabled);
    // How far the notice is in: its height and opacity, 0 to 1 over 200 ms as it appears and hides.
    double revealed() const { return revealed_; }
    QVariantAnimation* revealAnimation() const { return reveal_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void revealTo(double target);
    void setRevealed(double value);
    int fullHeight() const;

    QString text_;
    double shake_ = 0;
    double revealed_ = 0;
    QVariantAnimation* animation_;
    QVariantAnimation* reveal_;
    // Hides the notice 2.5 s after the last tap; on the app's clock so tests move time themselves.
    platform::Clock& clock_;
    std::unique_ptr<platform::TimerHandle> hide_;
};

// The editor of one route rule (its working copy); "new" edits a rule that is not stored yet. A built-in rule opens
// read-only and offers to duplicate it.
class RulePage final : public OptionPage {
    Q_OBJECT

public:
    RulePage(platform::ProviderContainer& container, std::optional<int> orderId, QWidget* parent = nullptr);

    bool locked() const { return locked_; }
    LockedNotice* notice() const { return notice_; }
    QToolButton* saveButton() const { return save_; }
    QPushButton* duplicateButton() const { return duplicate_; }

private:
    void build();
    void setLocked(bool locked);
    void lock();
    // A row that changes the rule unless the page is locked; then a tap shows the notice.
    void guard(class PreferenceRow* row, std::function<void()> edit);
    void addListRow(RuleEnum field, bool shortenUrls = false, bool appInfo = false, bool platformMark = false);
    void listen(RuleEnum field, std::function<void(const config::Rule&)> show);
    void save();
    void duplicate();

    RuleId id_;
    bool locked_ = false;
    LockedNotice* notice_;
    QToolButton* save_;
    QPushButton* duplicate_;
};
