/*
 * Tests the diagnostics ZIP from the masking of stored settings to the size limits of the finished
 * archive. DiagnosticsExport adds to Fixture an in-process core whose one client serves as
 * foreground and background. A test fills the preferences, the log ring and the working folder,
 * lets the export run to its end, and reads the resulting file back with unzip. The last test
 * checks the size rule for a separate core's archive directly, without building one.
 */
#include "core/logger/log_path_resolver_provider.h"
#include "diagnostics_fixture.h"
#include "features/log/data/app_diagnostics.h"
#include "features/log/data/diagnostics_exporter.h"
#include "standin_in_process.h"

#include <QFile>
#include <regex>
#include <zip.h>

namespace {

using namespace diagnostics_test;
using Json = nlohmann::ordered_json;

// The entries of a ZIP archive on disk, by name.
std::map<std::string, std::string> unzip(const QString& path) {
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    // An archive that cannot be opened, an encrypted file for example, gives an empty map, so a
    // caller has to check for entries before using at().
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The stat gives the uncompressed size, so the buffer takes the whole entry in one read.
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        entries[stat.name] = std::move(content);
    }
    zip_close(archive);
    return entries;
}

// Secrets are masked by key and the rest passes through by value. The store mixes strings, lists,
// booleans and numbers so that each form of masking has a case.
TEST(SettingsMasking, secretsAreReducedToWhetherOrHowManyTheyAre) {
    MemoryKeyValueStore store(QMap<QString, StoredValue>{
        {u"extra-security-warp-license-key"_s, u"ABCD-1234"_s},
        {u"warp-pairing-token"_s, u""_s},
        {u"per_app_proxy_include_list"_s, QStringList{u"a"_s, u"b"_s, u"c"_s}},
        {u"per_app_proxy_exclude_list"_s, u"a;;b;c;"_s},
        {u"proxy-secret"_s, true},
        {u"mixed-port"_s, qint64(2334)},
        {u"intro_completed"_s, true},
        {u"long-note"_s, QString(4100, u'n')},
        {u"region"_s, u"ir"_s}});
    const Json settings = maskedSettings(store);
    EXPECT_EQ(settings["extra-security-warp-license-key"], "<set>");
    // An empty secret is told apart from a set one, which shows whether a value was ever filled in
    // without giving it away.
    EXPECT_EQ(settings["warp-pairing-token"], "<empty>");
    EXPECT_EQ(settings["per_app_proxy_include_list"], "<3 entries>");
    // The list may also be stored as one string: "a;;b;c;" has the pieces a, b and c between empty
    // ones, and the empty ones are not counted, which gives 3.
    EXPECT_EQ(settings["per_app_proxy_exclude_list"], "<3 entries>");
    // A boolean under a secret key is masked too, while the boolean of intro_completed below stays
    // true.
    EXPECT_EQ(settings["proxy-secret"], "<set>");
    EXPECT_EQ(settings["mixed-port"], 2334);
    EXPECT_EQ(settings["intro_completed"], true);
    EXPECT_EQ(settings["region"], "ir");
    // A long plain value is cut to 4000 characters, and the note gives the full length of 4100
    // from before the cut.
    EXPECT_EQ(settings["long-note"], QString(4000, u'n').toStdString() + "… <4100 characters>");
    // The JSON type keeps insertion order, so the keys collected here show the order in which the
    // settings were written.
    std::vector<std::string> keys;
    for (const auto& [key, value] : settings.items())
        keys.push_back(key);
    EXPECT_TRUE(std::ranges::is_sorted(keys));
    // The whole dump is searched, so the license key must not turn up under another key either.
    EXPECT_EQ(settings.dump().find("ABCD"), std::string::npos);
}

// Builds the in-process core in SetUp, since it needs the working folder, which is known once
// Fixture's constructor has mounted the container.
class DiagnosticsExport : public Fixture {
protected:
    void SetUp() override {
        standin = std::make_unique<StandinInProcess>(workingDir());
        // The same client on both sides makes TestCore report a single channel, so there is no
        // second core whose archive could be added.
        core->fg = core->bg = standin->client();
    }
    DiagnosticsExportResult exportArchive(const QString& description, bool unencrypted = true) {
        // Waits until the export has finished and rethrows what it threw. The archive stays
        // unencrypted by default because unzip has to read it.
        return run(container->read(diagnosticsExporterProvider)->exportArchive(description, unencrypted));
    }

    std::unique_ptr<StandinInProcess> standin;
};

TEST_F(DiagnosticsExport, theArchiveHoldsTheSnapshotLogsAndNewestCrashesWithinTheirBudgets) {
    run(store->set(u"extra-security-warp-license-key"_s, u"LICENSE-VALUE"_s));
    run(store->set(u"mixed-port"_s, qint64(2334)));
    // The capacity is raised before the flood, as a smaller ring would drop lines and might leave
    // too little text to reach the limit.
    ring.setCapacity(LogRing::maxCapacity);
    // 6000 lines of more than 250 characters make over 1.5 million characters, which the in-memory
    // log has to be cut down from.
    for (int i = 0; i < 6000; ++i)
        log(LoggingLevel::info, u"app.Flood"_s, u"line %1 "_s.arg(i) + QString(250, u'x'));
    // The marker at the end tells which side was cut: it survives only if the start of the file is
    // dropped.
    writeFile(u"app.log"_s, QByteArray(300 * 1024, 'a') + "the end");
    for (int i = 1; i <= 7; ++i)
        writeFile(u"app_crashes/2026-03-0%1T10-00-00-000-ui.txt"_s.arg(i), QByteArray(140 * 1024, 'c') + "crash " + QByteArray::number(i));

    // The blanks are trimmed before the text is cut: cutting first would take the two leading
    // blanks into the 4000 and leave 3998 letters instead of the 4000 expected below.
    const auto result = exportArchive(u"  "_s + QString(5000, u'd') + u"  "_s);
    EXPECT_FALSE(result.encrypted);
    const auto entries = unzip(result.file);
    // Stops here on an empty map, since at() below would throw for a missing entry.
    ASSERT_FALSE(entries.empty()) << result.file.toStdString();

    EXPECT_EQ(entries.at("description.txt"), std::string(4000, 'd'));
    EXPECT_EQ(entries.at("app-logs.txt").size(), std::size_t(DiagnosticsExporter::memoryLogLimit));
    // The text still ends with a complete message, so the excess was taken from the start.
    EXPECT_TRUE(entries.at("app-logs.txt").ends_with(QString(250, u'x').toStdString()));
    EXPECT_EQ(entries.at("app.log").size(), std::size_t(DiagnosticsExporter::logFileLimit));
    EXPECT_TRUE(entries.at("app.log").ends_with("the end"));
    // The map iterates by name and the names begin with the date, so the crashes are collected
    // from oldest to newest.
    std::vector<std::string> crashes;
    for (const auto& [name, content] : entries) {
        if (name.starts_with("app-crash-")) {
            crashes.push_back(name);
            EXPECT_EQ(content.size(), std::size_t(DiagnosticsExporter::crashTextLimit));
        }
    }
    // Of the seven reports the two oldest, of 1 and 2 March, are left out.
    EXPECT_EQ(crashes, (std::vector<std::string>{"app-crash-2026-03-03T10-00-00-000-ui.txt",
                                                 "app-crash-2026-03-04T10-00-00-000-ui.txt",
                                                 "app-crash-2026-03-05T10-00-00-000-ui.txt",
                                                 "app-crash-2026-03-06T10-00-00-000-ui.txt",
                                                 "app-crash-2026-03-07T10-00-00-000-ui.txt"}));
    EXPECT_FALSE(entries.contains("background-core.zip")); // one core serves both

    const Json info = Json::parse(entries.at("app-info.json"));
    // Parsing into the ordered type keeps the order of the file, so this compares the order of the
    // sections as well as their names.
    std::vector<std::string> sections;
    for (const auto& [key, value] : info.items())
        sections.push_back(key);
    EXPECT_EQ(sections, (std::vector<std::string>{"collectedAt", "app", "system", "connection", "profiles", "core",
                                                  "proxies", "network", "settings"}));
    EXPECT_EQ(info["app"]["version"], "2.1.0");
    // The commit the build was configured from (builds and CI run in git checkouts), short enough to pass the
    // scrubbing of keys.
    EXPECT_TRUE(std::regex_match(info["app"]["commit"].get<std::string>(), std::regex("[0-9a-f]{12}")))
        << info["app"]["commit"];
    EXPECT_EQ(info["system"]["os"], "linux");
    EXPECT_EQ(info["settings"]["extra-security-warp-license-key"], "<set>");
    EXPECT_EQ(info["settings"]["mixed-port"], 2334);
    EXPECT_TRUE(info["core"].contains("goroutines"));
    // The raw text is searched as well, so the license must not appear in any other section.
    EXPECT_EQ(entries.at("app-info.json").find("LICENSE-VALUE"), std::string::npos);
}

// With no background client TestCore throws. The sections that need it carry an error instead of
// their data, and the archive is still written.
TEST_F(DiagnosticsExport, aFailingSectionIsAnErrorAndTheOthersStay) {
    core->bg = nullptr; // the core's statistics cannot be had
    const auto entries = unzip(exportArchive(u"   "_s).file);
    // A description of blanks alone is empty after trimming and gets no entry.
    EXPECT_FALSE(entries.contains("description.txt"));
    EXPECT_TRUE(entries.contains("app-logs.txt")); // present also when empty
    const Json info = Json::parse(entries.at("app-info.json"));
    EXPECT_TRUE(info["core"].contains("error"));
    EXPECT_TRUE(info["proxies"].contains("error"));
    EXPECT_EQ(info["app"]["name"], "Quillmarsh");
}

TEST_F(DiagnosticsExport, aSeparateCoresArchiveFitsTheBudgetOrIsLeftOut) {
    // A second core over the same folder has a client of its own, so foreground and background
    // differ and the core no longer counts as single-channel.
    StandinInProcess background(workingDir());
    core->bg = background.client();
    // Small entries: the separate core's own archive (well under 2 MiB) goes in.
    auto entries = unzip(exportArchive(QString()).file);
    ASSERT_TRUE(entries.contains("background-core.zip"));
    // ZIP files begin with the letters PK, so this is a real archive and not an error text.
    EXPECT_TRUE(entries.at("background-core.zip").starts_with("PK"));

}

TEST(DiagnosticsBudget, aSeparateCoresArchiveGoesInOnlyWithinBothLimits) {
    constexpr qsizetype MiB = 1024 * 1024;
    // The archive may take up to 2 MiB and, with the other entries, up to 7 MiB, both inclusive: 2
    // + 5 and 1 + 6 MiB fit, and one byte more on either side does not. The second case breaks the
    // first limit alone, as the other entries are 0 there.
    const std::vector<std::tuple<qsizetype, qsizetype, bool>> cases{
        {2 * MiB, 5 * MiB, true},       {2 * MiB + 1, 0, false}, {2 * MiB, 5 * MiB + 1, false},
        {MiB, 6 * MiB, true},           {MiB, 6 * MiB + 1, false}, {0, 0, true}};
    for (const auto& [size, others, fits] : cases)
        EXPECT_EQ(DiagnosticsExporter::backgroundArchiveFits(size, others), fits) << size << " " << others;
}

} // namespace
