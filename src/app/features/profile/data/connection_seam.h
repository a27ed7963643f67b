#pragma once

#include "features/profile/model/profile_entity.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

// What the profile store needs of the connection: whether it runs, and a reconnect with a profile. The connection
// feature binds both by overriding these providers; until then nothing runs and a reconnect does nothing.
using ProfileReconnect = std::function<QCoro::Task<void>(std::optional<ProfileEntity>)>;

inline const platform::Provider<bool> profileConnectionRunningProvider{
    "profileConnectionRunningProvider", platform::Lifetime::keepAlive(), [](platform::Ref&) { return false; }};

inline const platform::Provider<ProfileReconnect> profileReconnectProvider{
    "profileReconnectProvider", platform::Lifetime::keepAlive(), [](platform::Ref&) -> ProfileReconnect {
        return [](std::optional<ProfileEntity>) -> QCoro::Task<void> { co_return; };
    }};
