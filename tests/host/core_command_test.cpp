/*
 * Checks whether program arguments name a core command, how the core library's answer becomes an
 * exit status and error text, and how the app bundle's folders are found from the program's path.
 * Argument lists go through commandOf to host::coreCommandOf, and word lists go through run to
 * host::runCoreCommand, with a small probe library in place of the core. The bundle test uses
 * neither helper and builds its own folder tree.
 */
#include "core_command.h"
#include "platform/app_bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

std::optional<Words> commandOf(std::vector<const char*> argv) {
    // The vector holds no null entry after the last argument, unlike main's argv, so the count is
    // the only bound.
    return host::coreCommandOf(static_cast<int>(argv.size()), argv.data());
}

// The tiny core library beside the test: its parseCli answers according to its first command word.
std::string testLibrary() {
    return QDir(QStringLiteral(HOST_TEST_LIBRARY_DIR)).filePath(QStringLiteral("libparse_cli_probe.so")).toStdString();
}

struct CommandRun {
    int status;
    std::string errors;
};

CommandRun run(const Words& words, const std::string& library = testLibrary()) {
    std::FILE* errors = std::tmpfile();
    const int status = host::runCoreCommand(words, "/opt/quillmarsh/quillmarsh", library, errors);
    // A C stream must be repositioned between writing and reading, and the text has to be read
    // from its start.
    std::rewind(errors);
    std::string text;
    // An int keeps EOF apart from every byte value; the closing fclose also deletes the temporary
    // file.
    for (int c = std::fgetc(errors); c != EOF; c = std::fgetc(errors))
        text.push_back(static_cast<char>(c));
    std::fclose(errors);
    return {status, text};
}

} // namespace

TEST(CoreCommand, TheFirstArgumentChoosesTheMode) {
    EXPECT_EQ(commandOf({"quillmarsh"}), std::nullopt);
    EXPECT_EQ(commandOf({"quillmarsh", "-psn_0_12345"}), std::nullopt);
    // The mode word is matched with its case, so a following word doesn't help.
    EXPECT_EQ(commandOf({"quillmarsh", "Tunnel", "build-id"}), std::nullopt);
    EXPECT_EQ(commandOf({"quillmarsh", "tunnel"}), (Words{"tunnel"}));
    // The dashes come off the first argument only: "--listen" below keeps its own.
    EXPECT_EQ(commandOf({"quillmarsh", "--tunnel", "connect", "/tmp/a b.json"}),
              (Words{"tunnel", "connect", "/tmp/a b.json"}));
    EXPECT_EQ(commandOf({"quillmarsh", "admin_bgservice"}), (Words{"admin_bgservice"}));
    EXPECT_EQ(commandOf({"quillmarsh", "admin_bgservice", "--listen", "127.0.0.1:1"}),
              (Words{"admin_bgservice", "--listen", "127.0.0.1:1"}));
}

// Three words give a count of 4 because the program path goes first. Any text in the answer means
// status 1, while a null or empty answer means 0 and prints nothing.
TEST(CoreCommand, TheLibrarysAnswerBecomesTheExitStatus) {
    // "argv": the probe answers with the count and every argument it got, joined by "|".
    EXPECT_EQ(run({"argv", "x y", "ü"}).errors, "4|/opt/quillmarsh/quillmarsh|argv|x y|ü\n");
    EXPECT_EQ(run({"argv"}).status, 1);
    EXPECT_EQ(run({"null"}).status, 0);
    EXPECT_EQ(run({"null"}).errors, "");
    EXPECT_EQ(run({"empty"}).status, 0);
    EXPECT_EQ(run({"empty"}).errors, "");
}

TEST(CoreCommand, AMissingLibraryOrEntryPointIsReported) {
    const std::string missing = "korvane-core is missing from the app bundle\n";
    // An empty path, a file that doesn't exist and a library without the entry point all end in
    // the same message.
    for (const std::string& library :
         {std::string(), std::string("/nonexistent/libkorvane-core.so"),
          QDir(QStringLiteral(HOST_TEST_LIBRARY_DIR)).filePath(QStringLiteral("libno_parse_cli.so")).toStdString()}) {
        SCOPED_TRACE(library);
        const CommandRun result = run({"tunnel", "build-id"}, library);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors, missing);
    }
}

TEST(AppBundle, FindsResourcesLibraryAndInfoBesideOrUnderTheProgram) {
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("bin/resources"));
    QDir(root.path()).mkpath(QStringLiteral("lib/quillmarsh"));
    QFile(root.filePath(QStringLiteral("lib/quillmarsh/libkorvane-core.so"))).open(QIODevice::WriteOnly);
    // No program file is created here, so the lookup works from the path alone.
    const auto bundle = host::AppBundle::forExecutable(root.filePath(QStringLiteral("bin/quillmarsh")));
    EXPECT_EQ(bundle.bundlePath(), root.filePath(QStringLiteral("bin")));
    EXPECT_EQ(bundle.resourceDir(), root.filePath(QStringLiteral("bin/resources")));
    EXPECT_EQ(bundle.privateLibraryDir(), root.filePath(QStringLiteral("lib/quillmarsh")));
    EXPECT_TRUE(bundle.info().isEmpty());

    QFile info(root.filePath(QStringLiteral("bin/resources/bundle-info.json")));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({"KorvaneNetworkExtensionEnabled": "YES", "KorvaneTunnelKind": true})");
    // Closing flushes the buffered JSON before info() reads it.
    info.close();
    // The same bundle object gave an empty map above, so info() must not keep that earlier result.
    EXPECT_EQ(bundle.info().value(QStringLiteral("KorvaneNetworkExtensionEnabled")), QVariant(QStringLiteral("YES")));
    EXPECT_EQ(bundle.info().value(QStringLiteral("KorvaneTunnelKind")), QVariant(true));

    const auto bare = host::AppBundle::forExecutable(root.filePath(QStringLiteral("lib/quillmarsh/quillmarsh")));
    // With no resources folder beside the program, both lookups give an empty string, not a path
    // to something absent.
    EXPECT_EQ(bare.resourceDir(), QString());
    EXPECT_EQ(bare.resource(QStringLiteral("TunnelService/install-tunnel-service.sh")), QString());
}
