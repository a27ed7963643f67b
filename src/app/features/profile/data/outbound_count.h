#pragma once

#include "features/profile/model/profile_failure.h"

#include <QStringView>

#include <optional>

// None when a profile's text keeps the limits of every profile; else the failure that names the limit it passes:
// more values than a JSON document may hold, or more outbounds than a profile may. The outbounds are the entries
// of the "outbounds" and "endpoints" lists of a JSON configuration (its first character, blanks aside, is "{"),
// else the lines holding a share link ("://"). Linear in the text; builds no document.
std::optional<ProfileFailure> profileLimitFailure(QStringView text);
