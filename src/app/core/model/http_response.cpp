/*
 * Looks up headers by a linear scan, so the first of several duplicates wins.
 */
#include "core/model/http_response.h"

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}
