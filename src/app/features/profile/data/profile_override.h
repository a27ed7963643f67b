#pragma once

// The profile's override of the core options is built and applied by ProfileParser.
#include "features/profile/data/profile_parser.h"
