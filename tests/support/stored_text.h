#pragma once

#include "core/preferences/key_value_store.h"

namespace testsupport {

// A text as the preferences file stores it, for the stored values of a test's fixture.
inline StoredValue storedText(const char* value) {
    return StoredValue(QString::fromUtf8(value));
}

} // namespace testsupport
