/*
 * Names the environments for display; anything but prod reads as "dev".
 */
#include "environment.h"

QString environmentName(Environment environment) {
    return environment == Environment::prod ? QStringLiteral("prod") : QStringLiteral("dev");
}

QString toString(Environment environment) {
    return QStringLiteral("Environment.") + environmentName(environment);
}
