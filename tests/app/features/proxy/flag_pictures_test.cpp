/*
 * Checks the flag pictures of IPCountryFlag against the whole table that countryNames() returns.
 * The first test sends each code through flagAsset() and picture() and counts colours in the
 * result to tell a real flag from the placeholder, the second compares pixmap cache keys, and the
 * third feeds in texts that must fall back to the placeholder.
 */
#include "features/proxy/model/regions.h"
#include "features/proxy/widget/ip_country_flag.h"

#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The distinct opaque colours of a picture (a flag has at least two; the placeholder is one grey disc).
int opaqueColours(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    // Every second pixel of every second row is read, so a 40 x 40 picture costs 400 reads instead
    // of 1600.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb pixel = image.pixel(x, y);
            // Alpha is part of QRgb, so the soft rim of a one-colour disc would count as many
            // colours if partly transparent pixels were let in.
            if (qAlpha(pixel) == 255)
                colours.insert(pixel);
        }
    }
    return int(colours.size());
}

TEST(FlagPictures, everyRegionCodeHasAFlagThatIsNotThePlaceholder) {
    // Without this lower bound an empty or cut table would let the loop below pass with little or
    // nothing checked.
    ASSERT_GT(countryNames().size(), 240u);
    for (const auto& country : countryNames()) {
        const QString code = QString::fromLatin1(country.code);
        const QString asset = IPCountryFlag::flagAsset(code);
        EXPECT_NE(asset, IPCountryFlag::placeholderAsset()) << country.code << " " << country.name;
        const QPixmap picture = IPCountryFlag::picture(code, 40, 1);
        EXPECT_EQ(picture.size(), QSize(40, 40)) << country.code;
        EXPECT_GE(opaqueColours(picture), 2) << country.code << " renders from " << asset.toStdString();
    }
}

TEST(FlagPictures, theSameCodeAndSizeIsRenderedOnce) {
    const QPixmap first = IPCountryFlag::picture(QStringLiteral("FI"), 40, 2);
    EXPECT_EQ(first.size(), QSize(80, 80));
    // Equal cache keys mean shared pixmap data, so lower case must lead to the same cached
    // picture. The size is part of what is cached: 48 gives another picture.
    EXPECT_EQ(IPCountryFlag::picture(QStringLiteral("fi"), 40, 2).cacheKey(), first.cacheKey());
    EXPECT_NE(IPCountryFlag::picture(QStringLiteral("FI"), 48, 2).cacheKey(), first.cacheKey());
}

TEST(FlagPictures, otherTextsGetThePlaceholder) {
    for (const QString& text : {QString(), QStringLiteral("zz"), QStringLiteral("../../etc/passwd"), QStringLiteral("d e"),
                               QStringLiteral("ü"), QStringLiteral("/fi")})
        EXPECT_EQ(IPCountryFlag::flagAsset(text), IPCountryFlag::placeholderAsset()) << text.toStdString();
}

} // namespace
