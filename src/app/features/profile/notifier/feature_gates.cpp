#include "features/profile/notifier/feature_gates.h"

#include <QtGlobal>

#include <memory>

namespace feature_gates {

bool forcedOn() {
    return qEnvironmentVariable(developerVariable.toLatin1().constData()) == QStringLiteral("1");
}

} // namespace feature_gates

QCoro::Task<bool> isAndroidTelevision() {
    // The answer never changes during a run; a desktop is never a television.
    static const bool television = feature_gates::forcedOn();
    co_return television;
}
