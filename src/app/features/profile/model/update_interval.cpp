/*
 * Works out the value and range of the update interval slider.
 */
#include "features/profile/model/update_interval.h"

#include <chrono>

namespace update_interval {

Slider slider(const UserOverride& userOverride, const std::optional<ProfileOptions>& options) {
    double value = 0;
    if (userOverride.updateInterval)
        value = static_cast<double>(*userOverride.updateInterval);
    else if (options)
        value = static_cast<double>(std::chrono::duration_cast<std::chrono::hours>(options->updateInterval).count());
    // An interval of 120 hours stretches the range to 120; 24 leaves it at 96.
    return {value > 96 ? value : 96, value};
}

} // namespace update_interval
