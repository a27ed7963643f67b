#pragma once

#include "core/directories/app_directories.h"
#include "core/logger/log_path_resolver.h"
#include "state/providers.h"

inline const platform::FutureProvider<LogPathResolver> logPathResolverProvider{
    "logPathResolverProvider", platform::Lifetime::keepAlive(), [](platform::Ref ref) -> QCoro::Task<LogPathResolver> {
        const AppDirectoriesEntity directories = co_await ref.watchFuture(appDirectoriesProvider);
        co_return LogPathResolver(directories.workingDir);
    }};
