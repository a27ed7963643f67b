#include "core/utils/json_reading_async.h"

#include <nlohmann/json.hpp>

QCoro::Task<std::expected<nlohmann::ordered_json, QString>> readJsonDocumentAsync(QByteArray bytes,
                                                                                  JsonReadLimits limits) {
    const qsizetype size = bytes.size();
    auto reading = readDocumentOffThreadWhenLarge(
        size, [bytes = std::move(bytes), limits] { return readJsonDocument(bytes, limits); });
    co_return co_await reading;
}
