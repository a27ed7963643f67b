#pragma once

#include "core/ambient/ambient_clock.h"
#include "core/ambient/ambient_motion.h"
#include "core/ambient/frame_load.h"
#include "core/utils/clock_provider.h"
#include "state/providers.h"

#include <memory>

// The run's ambient motion: the flags, the frame-load meter and the shared clock of the decorative loops.
class Ambient {
public:
    explicit Ambient(platform::Clock& clock, AmbientClock::Micros micros = {},
                     FrameLoad::CpuTime cpuTime = {})
        : load(std::move(cpuTime))
        , motion(clock)
        , ticker(motion, load, clock, std::move(micros)) {}

    FrameLoad load;
    AmbientMotion motion;
    AmbientClock ticker;
};

// Kept for the run. The root and the window feed its flags; loops subscribe to its clock.
extern const platform::Provider<std::shared_ptr<Ambient>> ambientProvider;
