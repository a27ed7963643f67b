#pragma once

#include <QIcon>
#include <QString>

// A country's flag as an icon: the same picture as the flag views (IPCountryFlag), cut to a square with rounded
// corners (radius 8 at 32 px and above), drawn when painted at the asked size. A code without a picture shows its
// letters on a tonal plate of the current theme. Empty codes give a null icon.
QIcon countryFlagIcon(const QString& countryCode);
