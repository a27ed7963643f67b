/*
 * Declares the run environments and the functions that name them.
 */
#pragma once

#include <QString>

enum class Environment { prod, dev };

QString environmentName(Environment environment);

// "Environment.<value>"
QString toString(Environment environment);
