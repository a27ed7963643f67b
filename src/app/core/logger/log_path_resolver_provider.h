/*
 * Declares the shared asynchronous source of the log path resolver.
 */
#pragma once

#include "core/directories/app_directories.h"
#include "core/logger/log_path_resolver.h"
#include "state/providers.h"

extern const platform::FutureProvider<LogPathResolver> logPathResolverProvider;
