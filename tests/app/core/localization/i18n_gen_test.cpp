// The generator refuses language files that would not fit the English tree, naming the key at fault.
#include "temp_dir.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One broken language file and the complaint it must cause; the name becomes part of the test's
// name.
struct BadFileCase {
    const char* name;
    const char* json;
    const char* message; // part of the error the generator prints
};

class GeneratorRefuses : public testing::TestWithParam<BadFileCase> {};

// Runs the real generator as a separate process on a file written to a folder of its own, so cases
// cannot see each other's output.
TEST_P(GeneratorRefuses, ABadLanguageFile) {
    QTemporaryDir dir = testsupport::makeTempDir();
    QFile file(dir.filePath(u"ru.json"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().json);
    // Closing flushes the text to disk before the generator opens the file.
    file.close();

    QProcess generator;
    generator.start(QStringLiteral(I18N_GEN_PATH),
                    {u"--out"_s, dir.filePath(u"out"_s), u"--base"_s, QStringLiteral(I18N_BASE_PATH),
                     u"--languages-only"_s, file.fileName()});
    // Also false when the program could not be started, so the exit code below belongs to a
    // finished run.
    ASSERT_TRUE(generator.waitForFinished(30000));
    EXPECT_EQ(generator.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(generator.readAllStandardError()).contains(QString::fromUtf8(GetParam().message)))
        << generator.readAllStandardError().toStdString();
    // A refused file must leave no generated source behind that a build could pick up.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"out/translation_languages.cpp"_s)));
}

// Each case breaks one rule against the English tree. "openIn" is a function there, so a plain
// string has the wrong kind, and its argument is "seconds", so "{secs}" is unknown. The list case
// gives five steps where English has four. Test names may hold just letters, digits and
// underscores, which the name field has to respect.
INSTANTIATE_TEST_SUITE_P(
    Files, GeneratorRefuses,
    testing::Values(
        BadFileCase{"unknownKey", R"({"common": {"okay": "ОК"}})", "common.okay: not a key"},
        BadFileCase{"textForAFunction", R"({"dialogs": {"unknownDomainsWarning": {"openIn": "Открыть"}}})",
                    "dialogs.unknownDomainsWarning.openIn: its kind differs"},
        BadFileCase{"unknownArgument", R"({"dialogs": {"unknownDomainsWarning": {"openIn": {"@fn": "{secs}"}}}})",
                    "argument \"secs\""},
        BadFileCase{"bracesInAFixedText", R"({"common": {"ok": "{ok}"}})", "common.ok: braces in a fixed text"},
        BadFileCase{"referenceToNothing", R"({"common": {"ok": {"@linked": [{"@ref": "common.nothing"}]}}})",
                    "common.nothing"},
        BadFileCase{"listTooLong", R"({"dialogs": {"localProxy": {"steps": ["1", "2", "3", "4", "5"]}}})",
                    "dialogs.localProxy.steps: more items"},
        BadFileCase{"notJson", "{", "ru.json"}),
    [](const testing::TestParamInfo<BadFileCase>& param) { return std::string(param.param.name); });

} // namespace
