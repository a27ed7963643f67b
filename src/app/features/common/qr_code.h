#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

// A QR code's modules, row by row; true is dark.
struct QrMatrix {
    int size = 0;
    std::vector<bool> modules;

    bool dark(int x, int y) const { return modules[static_cast<std::size_t>(y) * size + x]; }
    // Whether (x, y) lies in one of the three finder patterns (7 × 7 at three corners).
    bool inFinder(int x, int y) const;
};

// The text's UTF-8 bytes as a QR code of error-correction level Q in the smallest version that holds them; none
// when no version does.
std::optional<QrMatrix> encodeQr(const QString& text);

// Images are decoded only up to this many pixels; larger ones are refused before any decoding work.
inline constexpr qint64 maxQrImagePixels = 16LL * 1024 * 1024;

// The text of the first QR code found in the image; none when there is none, or the image is too large.
std::optional<QString> decodeQr(const QImage& image);

// The same for an image file's bytes: the header is read first and an image above the pixel cap is never decoded.
std::optional<QString> decodeQrFile(const QByteArray& bytes);
