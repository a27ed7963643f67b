#pragma once

#include "core/utils/json_reading.h"

#include <QCoro/QCoroTask>

// Past this size a document is read on the thread pool, not on the thread that awaits it.
inline constexpr qsizetype largeJsonDocument = 256 * 1024;
QCoro::Task<std::expected<nlohmann::ordered_json, QString>> readJsonDocumentAsync(QByteArray bytes,
                                                                                  JsonReadLimits limits = {});
