/*
 * Checks that the container the program runs with supplies the Qt file dialogs and clipboard, and
 * that text put on the clipboard can be read back.
 */
#include "bootstrap.h"
#include "core/widget/plugins/qt_clipboard.h"
#include "core/widget/plugins/qt_file_dialogs.h"
#include "task_probe.h"
#include "wait.h"

namespace {

TEST(PlatformPlugins, TheRunContainerHasTheScreensDialogsAndClipboard) {
    const auto container = makeRunContainer();
    EXPECT_TRUE(std::dynamic_pointer_cast<QtFileDialogs>(container->read(platform::fileDialogsProvider)));
    EXPECT_TRUE(std::dynamic_pointer_cast<QtClipboard>(container->read(platform::clipboardProvider)));
    // Without overrides the provider falls back to NoFileDialogs, so the Qt types above must come
    // from makeRunContainer.
    platform::ProviderContainer bare;
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::NoFileDialogs>(bare.read(platform::fileDialogsProvider)));
}

TEST(PlatformPlugins, ClipboardTextComesBack) {
    QtClipboard clipboard;
    // Line breaks and quotes have to survive the round trip unchanged.
    const QString text = QStringLiteral("{\n  \"region\": \"ir\"\n}");
    const auto set = testsupport::probe(clipboard.setText(text));
    ASSERT_TRUE(testsupport::waitUntil([&] { return set->done; }));
    ASSERT_FALSE(set->exception);
    const auto read = testsupport::probe(clipboard.text());
    ASSERT_TRUE(testsupport::waitUntil([&] { return read->done; }));
    EXPECT_EQ(read->value, std::optional(std::optional(text)));
}

} // namespace
