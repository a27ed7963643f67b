#pragma once

#include "core/preferences/preference_enums.h"

class Translations;

// The region's label in the routing settings, e.g. "Iran (ir)".
QString present(Region region, const Translations& translations);
// The label without its trailing country code: "Iran"; "Other" stays "Other".
QString presentName(Region region, const Translations& translations);
// "Region.<name>"
QString toString(Region region);
