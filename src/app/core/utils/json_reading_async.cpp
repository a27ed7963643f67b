#include "core/utils/json_reading_async.h"

#include "async/off_thread.h"

#include <nlohmann/json.hpp>

QCoro::Task<std::expected<nlohmann::ordered_json, QString>> readJsonDocumentAsync(QByteArray bytes,
                                                                                  JsonReadLimits limits) {
    if (bytes.size() <= largeJsonDocument)
        co_return readJsonDocument(bytes, limits);
    auto reading = platform::offThread([bytes = std::move(bytes), limits] { return readJsonDocument(bytes, limits); });
    co_return co_await reading;
}
