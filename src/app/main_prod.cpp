#include "async/detached.h"
#include "bootstrap.h"
#include "core/router/deep_linking/my_app_links.h"
#include "korvanecore/host_messenger_provider.h"

#include "engine/engine.h"

#include <QWidget>

// App's entry point, run by the host's engine on the GUI thread. Start-up goes on in the event loop; an error that
// leaves it becomes an uncaught error of the run.
extern "C" __attribute__((visibility("default"))) int main_prod(platform::Engine* engine) {
    if (!engine || !engine->rootView())
        return 1;
    AppLinksSource::bindMessenger(&engine->messenger());
    bindHostMessenger(&engine->messenger());
    platform::startDetached(lazyBootstrap(*engine));
    return 0;
}
