#pragma once

#include "state/providers.h"

#include <QCoro/QCoroTask>

// The preference "intro_completed", reached from a unit of its own: the preference enums and the profile model
// both declare the profile sort enums, so their headers can not meet in one unit.
bool watchIntroCompleted(platform::Ref& ref);
QCoro::Task<void> setIntroCompleted(platform::ProviderContainer& container, bool completed);
