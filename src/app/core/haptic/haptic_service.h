#pragma once

#include "core/preferences/key_value_store.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <memory>

enum class HapticImpact { light, medium, heavy };

// The device's haptic engine. Desktops have none, so the default one does nothing.
class HapticFeedback {
public:
    virtual ~HapticFeedback() = default;
    virtual QCoro::Task<void> impact(HapticImpact strength) = 0;
};

class SilentHapticFeedback final : public HapticFeedback {
public:
    QCoro::Task<void> impact(HapticImpact) override { co_return; }
};

extern const platform::Provider<std::shared_ptr<HapticFeedback>> hapticFeedbackProvider;

// Whether haptic feedback is on ("haptic_feedback", true when absent; nothing in the app writes it), and the three
// impacts, which reach the device only while it is on.
class HapticService : public platform::Notifier<bool> {
public:
    static inline const QString key = QStringLiteral("haptic_feedback");

    bool build(platform::Ref& ref) override;

    QCoro::Task<void> lightImpact() { return impact(HapticImpact::light); }
    QCoro::Task<void> mediumImpact() { return impact(HapticImpact::medium); }
    QCoro::Task<void> heavyImpact() { return impact(HapticImpact::heavy); }

private:
    QCoro::Task<void> impact(HapticImpact strength);

    std::shared_ptr<HapticFeedback> feedback_;
};

extern const platform::NotifierProvider<HapticService> hapticServiceProvider;
