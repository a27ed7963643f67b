#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

// Two features this desktop does not offer: the phone-import panel (only on a television without a keyboard) and
// the list of free profiles. The environment variable QUILLMARSH_DEV_FEATURE_GATES turns them on for tests and
// demonstrations: "television", "free-profiles" (comma-separated), or "1" for both. With both on, the sheet shows
// the free list and not the phone panel.
namespace feature_gates {

inline const QString developerVariable = QStringLiteral("QUILLMARSH_DEV_FEATURE_GATES");

enum class Gate { television, freeProfiles };

// Whether the variable's text turns the gate on.
bool opens(const QString& setting, Gate gate);
// Whether this process's environment turns the gate on.
bool forcedOn(Gate gate);

} // namespace feature_gates

// Asked once per run; the same answer for every later call.
QCoro::Task<bool> isAndroidTelevision();

extern const platform::FutureProvider<bool> isAndroidTvProvider;

// Whether the add-profile sheet shows the free profiles; nothing changes it during a run.
class FreeSwitchNotifier : public platform::Notifier<bool> {
public:
    bool build(platform::Ref&) override { return feature_gates::forcedOn(feature_gates::Gate::freeProfiles); }
};

extern const platform::NotifierProvider<FreeSwitchNotifier> freeSwitchNotifierProvider;
