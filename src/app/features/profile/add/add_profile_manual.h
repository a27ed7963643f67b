#pragma once

#include "features/profile/model/user_override.h"

#include <QWidget>

#include <optional>

namespace platform {
class ProviderContainer;
}
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

// The manual face of the add-profile sheet: a subscription link, a name and the automatic updates.
class AddProfileManual final : public QWidget {
    Q_OBJECT

public:
    explicit AddProfileManual(platform::ProviderContainer& container, QWidget* parent = nullptr);

    // Validates; with both fields valid, the trimmed link and the override to add it with.
    struct Input {
        QString url;
        UserOverride userOverride;
    };
    std::optional<Input> validated();

    // Validates and hands a valid form to the add notifier.
    void add();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showInterval();

    platform::ProviderContainer& container_;
    QLineEdit* name_;
    QLineEdit* url_;
    QLabel* nameError_;
    QLabel* urlError_;
    QCheckBox* disableAutoUpdate_;
    QWidget* intervalSection_;
    QLabel* intervalValue_;
    QSlider* interval_;
};
