/*
 * Derives a whole colour scheme from one seed by working in CIE Lab, where lightness, hue and
 * chroma can be set apart. labOf takes sRGB to Lab through linear light and XYZ, and rgbOf goes
 * back and reports whether the colour fits. fromSeed keeps little more than the seed's hue and
 * asks toneColor for each role at a listed tone. The matrices, white point and curve constants
 * belong together, so changing one in a single direction would break the round trip.
 */
#include "core/theme/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// D65 white point.
constexpr double whiteX = 0.95047;
constexpr double whiteY = 1.0;
constexpr double whiteZ = 1.08883;

// Undoes the sRGB transfer curve. The matrices in labOf hold only for linear light, so this must
// come before them.
double linearize(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double delinearize(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// Cube root with a straight line near zero, where the root would be too steep. The two pieces meet
// at e.
double labF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

// Exact inverse of labF; testing the cube against e picks the same piece. For t = 0, labF gives
// 16/116, and here (116 * 16/116 - 16) / k is 0 again.
double labFInverse(double f) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double cube = f * f * f;
    return cube > e ? cube : (116.0 * f - 16.0) / k;
}

struct Lab {
    double l, a, b;
};

Lab labOf(const QColor& color) {
    const double r = linearize(color.redF());
    const double g = linearize(color.greenF());
    const double b = linearize(color.blueF());
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / whiteX);
    const double fy = labF(y / whiteY);
    const double fz = labF(z / whiteZ);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// The sRGB channels of a Lab colour; false when it lies outside sRGB.
bool rgbOf(const Lab& lab, double rgb[3]) {
    // Solves the three formulas at the end of labOf backwards: lightness gives fy, then a and b
    // give fx and fz as offsets from it.
    const double fy = (lab.l + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0;
    const double fz = fy - lab.b / 200.0;
    const double x = labFInverse(fx) * whiteX;
    const double y = labFInverse(fy) * whiteY;
    const double z = labFInverse(fz) * whiteZ;
    const double linear[3] = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
                              -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                              0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
    bool inGamut = true;
    for (int i = 0; i < 3; ++i) {
        // The small tolerance keeps rounding in the matrices from rejecting colours right on the
        // edge of sRGB, such as a channel of 1.00005.
        if (linear[i] < -1e-4 || linear[i] > 1.0001)
            inGamut = false;
        // Clamping keeps the channels within 0 to 1 even when the result is false, but such a
        // colour has drifted in hue and tone, so toneColor doesn't use it.
        rgb[i] = delinearize(std::clamp(linear[i], 0.0, 1.0));
    }
    return inGamut;
}

Lab labAt(double hue, double chroma, double tone) {
    const double radians = hue * std::numbers::pi / 180.0;
    return {tone, chroma * std::cos(radians), chroma * std::sin(radians)};
}

} // namespace

double toneOf(const QColor& color) {
    return labOf(color).l;
}

// Tones at or beyond the ends return plain black or white at once, whatever the hue and chroma, as
// no chroma fits there.
QColor toneColor(double hue, double chroma, double tone) {
    double rgb[3];
    if (tone <= 0.0)
        return QColor::fromRgbF(0, 0, 0);
    if (tone >= 100.0)
        return QColor::fromRgbF(1, 1, 1);
    if (!rgbOf(labAt(hue, chroma, tone), rgb)) {
        // Keep hue and tone; find the largest chroma that still fits.
        double low = 0.0;
        double high = chroma;
        // Bisection: low is a chroma taken to fit, starting from grey, and high one that doesn't.
        // 24 halvings narrow a range of 84 to about 0.000005, far finer than a colour channel can
        // show.
        for (int i = 0; i < 24; ++i) {
            const double middle = (low + high) / 2.0;
            if (rgbOf(labAt(hue, middle, tone), rgb))
                low = middle;
            else
                high = middle;
        }
        // The last middle tried may have been one that didn't fit, so the channels are computed
        // again from low.
        rgbOf(labAt(hue, low, tone), rgb);
    }
    return QColor::fromRgbF(static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]));
}

ColorScheme ColorScheme::fromSeed(QRgb seed, Brightness brightness) {
    const Lab lab = labOf(QColor::fromRgb(seed));
    // atan2 gives -180 to 180 degrees; adding 360 and taking the remainder brings that to 0 up to
    // 360. For a = 0 and b = -10, -90 becomes 270.
    const double hue = std::fmod(std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi + 360.0, 360.0);
    const double seedChroma = std::hypot(lab.a, lab.b);

    // The primary palette alone follows the seed's chroma, with a floor of 48 so that a greyish
    // seed still gives a visible accent: a chroma of 30 becomes 48, one of 60 stays.
    const auto primary = [&](double tone) { return toneColor(hue, std::max(seedChroma, 48.0), tone); };
    const auto secondary = [&](double tone) { return toneColor(hue, 16.0, tone); };
    const auto tertiary = [&](double tone) { return toneColor(std::fmod(hue + 60.0, 360.0), 24.0, tone); };
    const auto neutral = [&](double tone) { return toneColor(hue, 4.0, tone); };
    const auto neutralVariant = [&](double tone) { return toneColor(hue, 8.0, tone); };
    // Error colours use a fixed hue and chroma, so they stay red whatever the seed.
    const auto error = [](double tone) { return toneColor(25.0, 84.0, tone); };

    ColorScheme scheme;
    scheme.brightness = brightness;
    const bool light = brightness == Brightness::light;
    // Tone pairs: {light, dark}.
    const auto pick = [light](double lightTone, double darkTone) { return light ? lightTone : darkTone; };

    // A colour and its "on" partner need tones far apart for text to be readable. Primary is 40
    // under 100 in light and 80 under 20 in dark, 60 apart both times; keep such a gap when
    // changing a pair.
    scheme.primary = primary(pick(40, 80));
    scheme.onPrimary = primary(pick(100, 20));
    scheme.primaryContainer = primary(pick(90, 30));
    scheme.onPrimaryContainer = primary(pick(10, 90));
    scheme.secondary = secondary(pick(40, 80));
    scheme.onSecondary = secondary(pick(100, 20));
    scheme.secondaryContainer = secondary(pick(90, 30));
    scheme.onSecondaryContainer = secondary(pick(10, 90));
    scheme.tertiary = tertiary(pick(40, 80));
    scheme.onTertiary = tertiary(pick(100, 20));
    scheme.tertiaryContainer = tertiary(pick(90, 30));
    scheme.onTertiaryContainer = tertiary(pick(10, 90));
    scheme.error = error(pick(40, 80));
    scheme.onError = error(pick(100, 20));
    scheme.errorContainer = error(pick(90, 30));
    scheme.onErrorContainer = error(pick(10, 90));
    scheme.surface = neutral(pick(98, 6));
    scheme.onSurface = neutral(pick(10, 90));
    scheme.surfaceVariant = neutralVariant(pick(90, 30));
    scheme.onSurfaceVariant = neutralVariant(pick(30, 80));
    scheme.surfaceContainerLowest = neutral(pick(100, 4));
    scheme.surfaceContainerLow = neutral(pick(96, 10));
    scheme.surfaceContainer = neutral(pick(94, 12));
    scheme.surfaceContainerHigh = neutral(pick(92, 17));
    scheme.surfaceContainerHighest = neutral(pick(90, 22));
    scheme.outline = neutralVariant(pick(50, 60));
    scheme.outlineVariant = neutralVariant(pick(80, 30));
    scheme.shadow = neutral(0);
    scheme.scrim = neutral(0);
    scheme.inverseSurface = neutral(pick(20, 90));
    scheme.onInverseSurface = neutral(pick(95, 20));
    scheme.inversePrimary = primary(pick(80, 40));
    return scheme;
}
