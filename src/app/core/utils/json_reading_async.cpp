/*
 * Runs readJsonDocument where the document's size calls for, and hands the result back wrapped in
 * ReadJsonDocument.
 */
#include "core/utils/json_reading_async.h"

#include <nlohmann/json.hpp>

QCoro::Task<std::expected<ReadJsonDocument, QString>> readJsonDocumentAsync(QByteArray bytes, JsonReadLimits limits) {
    // Taken before the call, since its arguments have no fixed order and one moves bytes away.
    const qsizetype size = bytes.size();
    auto reading = readDocumentOffThreadWhenLarge(
        size, [bytes = std::move(bytes), limits]() -> std::expected<ReadJsonDocument, QString> {
            auto read = readJsonDocument(bytes, limits);
            if (!read)
                return std::unexpected(read.error());
            return ReadJsonDocument(std::move(*read));
        });
    co_return co_await reading;
}
