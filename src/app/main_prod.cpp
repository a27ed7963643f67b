#include "core/widget/native_splash.h"

#include "engine/engine.h"

// App's entry point, run by the host's engine on the GUI thread.
extern "C" __attribute__((visibility("default"))) int main_prod(platform::Engine* engine) {
    if (!engine || !engine->rootView())
        return 1;
    NativeSplash::preserve(engine->rootView());
    return 0;
}
