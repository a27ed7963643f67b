#pragma once

#include "features/proxy/widget/ip_country_flag.h"

#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>

namespace testsupport {

// Whether an icon shows the flag picture of the flag views for a country: the middle half of the icon drawn at
// `side` pixels matches the picture (a plate with the code's letters does not).
inline ::testing::AssertionResult showsFlagPicture(const QIcon& icon, const QString& code, int side = 28) {
    if (icon.isNull())
        return ::testing::AssertionFailure() << "no icon for " << code.toStdString();
    const QImage drawn = icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage flag = IPCountryFlag::picture(code, side, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    if (drawn.size() != flag.size())
        return ::testing::AssertionFailure() << "drawn at another size for " << code.toStdString();
    for (int y = side / 4; y < side * 3 / 4; ++y)
        for (int x = side / 4; x < side * 3 / 4; ++x) {
            const QColor a = drawn.pixelColor(x, y);
            const QColor b = flag.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > 24 || std::abs(a.green() - b.green()) > 24 ||
                std::abs(a.blue() - b.blue()) > 24)
                return ::testing::AssertionFailure()
                       << code.toStdString() << " differs from its flag at " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
