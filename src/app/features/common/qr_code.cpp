/*
 * Turns text into a matrix of QR modules with libqrencode, and reads QR text back out of images
 * with ZXing. decodeQrFile loads an image from file bytes and passes it to decodeQr, which does
 * the recognition. Both check the pixel cap themselves, since decodeQr can also be called with an
 * image that is already in memory.
 */
#include "features/common/qr_code.h"

#include <QBuffer>
#include <QImageReader>

// Must stand before the ZXing include: it makes text() return a UTF-8 std::string, which decodeQr
// relies on.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <qrencode.h>

#include <memory>

// In a matrix of size 21 the patterns cover 0 to 6 and 14 to 20 on each axis; the bottom right
// corner has none.
bool QrMatrix::inFinder(int x, int y) const {
    const bool left = x < 7;
    const bool right = x >= size - 7;
    const bool top = y < 7;
    const bool bottom = y >= size - 7;
    return (left && top) || (right && top) || (left && bottom);
}

std::optional<QrMatrix> encodeQr(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Version 0 asks the encoder for the smallest version that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_Q),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.modules.resize(static_cast<std::size_t>(code->width) * code->width);
    // The encoder packs several flags into each module's byte; the lowest bit is the colour, 1 for
    // dark.
    for (std::size_t i = 0; i < matrix.modules.size(); ++i)
        matrix.modules[i] = (code->data[i] & 1) != 0;
    return matrix;
}

std::optional<QString> decodeQr(const QImage& image) {
    // The product is taken in 64 bits, as the width times the height of a huge image would
    // overflow an int.
    if (image.isNull() || qint64(image.width()) * image.height() > maxQrImagePixels)
        return std::nullopt;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points at the pixels, so gray must outlive the read. The row stride is passed
    // because QImage pads each row to a multiple of four bytes.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    const std::string text = result.text();
    if (text.empty())
        return std::nullopt;
    return QString::fromStdString(text);
}

std::optional<QString> decodeQrFile(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A format that does not tell its size before decoding is refused too, because the cap could
    // not be checked.
    if (!size.isValid() || qint64(size.width()) * size.height() > maxQrImagePixels)
        return std::nullopt;
    // In megabytes. An image at the pixel cap with four bytes per pixel takes 64, well within
    // this.
    reader.setAllocationLimit(256);
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    return decodeQr(image);
}
