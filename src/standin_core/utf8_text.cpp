/*
 * Decodes the bytes into a QString and encodes them back, which repairs the text.
 */
#include "utf8_text.h"

#include <QString>

namespace standin {

std::string validUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

} // namespace standin
