#include "core/widget/plugins/platform_plugins.h"

#include "core/widget/plugins/qt_clipboard.h"
#include "core/widget/plugins/qt_file_dialogs.h"
#include "state/providers.h"

std::vector<platform::Override> platformPluginOverrides() {
    return {
        platform::overrideWith(platform::fileDialogsProvider,
                               [](platform::Ref&) -> std::shared_ptr<platform::FileDialogs> {
                                   return std::make_shared<QtFileDialogs>();
                               }),
        platform::overrideWith(platform::clipboardProvider,
                               [](platform::Ref&) -> std::shared_ptr<platform::Clipboard> {
                                   return std::make_shared<QtClipboard>();
                               }),
    };
}
