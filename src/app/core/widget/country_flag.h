#pragma once

#include <QIcon>
#include <QString>

// A country's mark: its two-letter code on a rounded tonal plate (radius 8 at 40 px), crisp at any scale. Empty
// codes give a null icon.
QIcon countryFlagIcon(const QString& countryCode);
