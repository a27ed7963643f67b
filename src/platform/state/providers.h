#pragma once

// Everything needed to declare and use providers.
#include "state/async_value.h"
#include "state/family.h"
#include "state/future_provider.h"
#include "state/lifetime.h"
#include "state/notifier.h"
#include "state/notifier_provider.h"
#include "state/override.h"
#include "state/provider.h"
#include "state/provider_container.h"
#include "state/provider_errors.h"
#include "state/ref.h"
#include "state/stream_provider.h"
