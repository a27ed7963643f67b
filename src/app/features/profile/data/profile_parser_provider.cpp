#include "features/profile/data/profile_parser_provider.h"

#include "kcore.pb.h"

#include <stdexcept>

CoreFetchFunction unboundCoreFetch() {
    return [](QString, QString, HttpCancelToken) -> QCoro::Task<kcore::FetchUrlResponse> {
        throw std::runtime_error("the core's URL fetch is not bound");
        co_return kcore::FetchUrlResponse{};
    };
}
