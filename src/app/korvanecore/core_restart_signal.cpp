/*
 * Defines the one shared provider through which the core restart signal is reached.
 */
#include "korvanecore/core_restart_signal.h"

const platform::NotifierProvider<CoreRestartSignal> coreRestartSignalProvider{"coreRestartSignalProvider",
                                                                              platform::Lifetime::autoDispose()};
