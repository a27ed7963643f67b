#pragma once

#include "singbox/model/option_json.h"

#include <QString>

// An exported options file is the option set as the core takes it, while an import reads each option in its stored
// form. These bring the option set's own forms back to the stored ones, so that every option the file carries
// comes back: the service mode from the three mode flags, each hop's WARP tunnel from its mode, Psiphon regions
// from their core words, and the WARP tuning records from their objects (null: the default record). A form that
// cannot be brought back stays as it is, and the option then fails on its own.
OrderedJson toStoredForms(OrderedJson options);

// Whether a null under this export key is a value (no profile) rather than a missing one.
bool importsNull(const QString& exportKey);
