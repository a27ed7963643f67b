#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

// Two features this desktop does not offer: the phone-import panel (only on a television without a keyboard) and
// the list of free profiles. The environment variable QUILLMARSH_DEV_FEATURE_GATES=1 turns both on, so tests and
// demonstrations can reach them.
namespace feature_gates {

inline const QString developerVariable = QStringLiteral("QUILLMARSH_DEV_FEATURE_GATES");

// Whether the developer option is set in this process's environment.
bool forcedOn();

} // namespace feature_gates

// Asked once per run; the same answer for every later call.
QCoro::Task<bool> isAndroidTelevision();

inline const platform::FutureProvider<bool> isAndroidTvProvider{
    "isAndroidTvProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref) -> QCoro::Task<bool> { co_return co_await isAndroidTelevision(); }};

// Whether the add-profile sheet shows the free profiles; nothing changes it during a run.
class FreeSwitchNotifier : public platform::Notifier<bool> {
public:
    bool build(platform::Ref&) override { return feature_gates::forcedOn(); }
};

inline const platform::NotifierProvider<FreeSwitchNotifier> freeSwitchNotifierProvider{
    "freeSwitchNotifierProvider", platform::Lifetime::autoDispose()};
