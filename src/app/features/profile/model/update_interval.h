#pragma once

#include "features/profile/model/profile_entity.h"
#include "features/profile/model/user_override.h"

#include <QString>

// The details page's update interval slider (its text is add_profile::intervalText).
namespace update_interval {

struct Slider {
    double maximum = 96;
    double value = 0;

    bool operator==(const Slider&) const = default;
};
// The override's interval, else the profile's own in whole hours, else 0; the range reaches at least 96 hours.
Slider slider(const UserOverride& userOverride, const std::optional<ProfileOptions>& options);

} // namespace update_interval
