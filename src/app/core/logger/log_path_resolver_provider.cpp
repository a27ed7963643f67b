/*
 * Makes the log path resolver once the application directories are known: the task suspends on
 * them, then wraps their working directory.
 */
#include "core/logger/log_path_resolver_provider.h"

const platform::FutureProvider<LogPathResolver> logPathResolverProvider{
    "logPathResolverProvider", platform::Lifetime::keepAlive(), [](platform::Ref ref) -> QCoro::Task<LogPathResolver> {
        const AppDirectoriesEntity directories = co_await ref.watchFuture(appDirectoriesProvider);
        co_return LogPathResolver(directories.workingDir);
    }};
