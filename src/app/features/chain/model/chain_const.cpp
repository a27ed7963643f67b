/*
 * Supplies the final IP colour for dark or light brightness and one icon name, the same on every
 * platform.
 */
#include "features/chain/model/chain_const.h"

#include "core/theme/app_theme.h"

QColor ChainConst::finalIpColor(const ThemeData& theme) {
    return QColor::fromRgba(theme.scheme.brightness == Brightness::dark ? 0xFF99AD7A : 0xFF57880D);
}

QString ChainConst::iconByPlatform() {
    return QStringLiteral("computer-laptop");
}
