#pragma once

#include "core/utils/json_reading.h"

#include "async/off_thread.h"

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <type_traits>
#include <utility>

// Past this size a document is read on the thread pool, not on the thread that awaits it.
inline constexpr qsizetype largeJsonDocument = 256 * 1024;

// Reads an outside document of `size` bytes with `work`: right here when it is small, on the thread pool when it is
// large, resuming on the awaiting thread either way. `work` owns what it reads (see platform::offThread): the
// awaiting side may be gone when it ends, and it hands back plain values for the awaiting side to apply.
template <typename Work, typename T = std::invoke_result_t<Work&>>
QCoro::Task<T> readDocumentOffThreadWhenLarge(qsizetype size, Work work) {
    if (size <= largeJsonDocument)
        co_return work();
    co_return co_await platform::offThread(std::move(work));
}

// A document read by readJsonDocumentAsync. Not the document itself: g++ 12 cannot await a task of
// std::expected<json, …> (the task's check of its handle against nullptr considers the expected's comparison with a
// value, which recurses through json's own comparisons), and an explicit constructor keeps it out of that check.
struct ReadJsonDocument {
    explicit ReadJsonDocument(nlohmann::ordered_json read) : document(std::move(read)) {}
    nlohmann::ordered_json document;
};

QCoro::Task<std::expected<ReadJsonDocument, QString>> readJsonDocumentAsync(QByteArray bytes,
                                                                            JsonReadLimits limits = {});
