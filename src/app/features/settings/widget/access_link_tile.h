#pragma once

#include "async/subscription.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace platform {
class ProviderContainer;
}
class PreferenceRow;
class ProfileEntity;
class QPushButton;

// The first item of the settings root: the active profile's access link with Paste and, for a remote profile,
// Refresh, which turns into a progress ring and is disabled while the profile's update runs.
class AccessLinkTile final : public QWidget {
    Q_OBJECT

public:
    explicit AccessLinkTile(platform::ProviderContainer& container, QWidget* parent = nullptr);

    PreferenceRow* row() const { return row_; }
    QPushButton* refreshButton() const { return refresh_; }
    bool updating() const { return updating_; }

private:
    void showProfile(const std::optional<ProfileEntity>& profile);
    void followUpdates(const QString& profileId);
    void showUpdating(bool updating);

    platform::ProviderContainer& container_;
    PreferenceRow* row_;
    QPushButton* refresh_;
    QString followedId_;
    bool updating_ = false;
    QVariantAnimation ring_;
    platform::Subscription activeProfile_;
    platform::Subscription update_;
};
