/*
 * Tests how a crash report is found, chosen and offered to the user after a crash. The first tests
 * give plain functions hand-made reports and files to check which names may be read, which report
 * is offered and how its text is cut. The fixture tests then write crash files into the working
 * directory and run the notifier's check at start under a fake clock. Two stored preferences, the
 * last seen report and the version of the last check, decide what is still worth offering.
 */
#include "core/preferences/preferences.h"
#include "diagnostics_fixture.h"
#include "features/crash_report/model/crash_excerpt.h"
#include "features/crash_report/model/crash_offer.h"
#include "features/crash_report/notifier/crash_report_notifier.h"
#include "standin_in_process.h"

#include <QFile>

namespace {

using namespace diagnostics_test;
using namespace std::chrono_literals;

// The time is passed as text and not checked, so tests can also build reports with an empty or
// unreadable time.
kcore::CrashReport report(const char* name, const char* at, const char* source = "crash_reports", bool crash = true) {
    kcore::CrashReport made;
    made.set_name(name);
    made.set_crashed_at(at);
    made.set_source(source);
    made.set_is_crash(crash);
    return made;
}

TEST(CrashNames, onlyOnePathComponentIsRead) {
    const std::vector<std::pair<QString, bool>> cases{
        {u"a"_s, true}, {u"../a"_s, false}, {u"/etc/passwd"_s, false}, {u"a/b"_s, false}, {u".."_s, false},
        {u""_s, false}, {u"."_s, false},   {u"2026-03-01T08-15-30"_s, true}};
    for (const auto& [name, single] : cases)
        EXPECT_EQ(isSingleComponent(name), single) << name.toStdString();
}

// The targets really exist and hold text, so a path that got out of the working folder would
// return an excerpt and fail the test. With missing files, nullopt would prove nothing.
TEST(CrashNames, nothingOutsideTheFoldersIsReadWhateverTheCoreNames) {
    QTemporaryDir dir;
    const QDir root(dir.path());
    root.mkpath(u"work/crash_reports"_s);
    root.mkpath(u"secret"_s);
    QFile secret(root.filePath(u"secret/go.log"_s));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("panic: the user's private file\n");
    secret.close();
    QFile passwd(root.filePath(u"passwd"_s));
    ASSERT_TRUE(passwd.open(QIODevice::WriteOnly));
    passwd.write("root:x:0:0\n");
    passwd.close();
    // A crash folder that is a link to a folder outside.
    ASSERT_TRUE(QFile::link(root.filePath(u"secret"_s), root.filePath(u"work/crash_reports/linked"_s)));
    const QString work = root.filePath(u"work"_s);
    // From work/crash_reports, "../../secret" leads to the real secret folder with its go.log.
    // "linked" is a valid single component, so the name check lets it pass and it has to be
    // refused by where the link leads.
    for (const auto& [name, source] :
         std::vector<std::pair<const char*, const char*>>{{"../../secret", "crash_reports"},
                                                          {"linked", "crash_reports"},
                                                          {"../passwd", "core"},
                                                          {"/etc/passwd", "core"},
                                                          {"../passwd", "app_crashes"},
                                                          {"", "core"}})
        EXPECT_EQ(readCrashExcerpt(work, report(name, "", source)), std::nullopt) << name << " " << source;
}

TEST(CrashOffer, picksTheNewestRecentUnseenCrash) {
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
    const QDateTime notBefore(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    // An unset notBefore means no lower bound, and an empty lastSeen means that nothing has been
    // seen yet.
    struct Case {
        const char* what;
        std::vector<kcore::CrashReport> reports;
        std::optional<QDateTime> notBefore;
        QString lastSeen;
        std::optional<std::string> offered;
    };
    // The 24-hour limit is inclusive: with now at noon, 12:00:00 the day before is offered and
    // 11:59:59 is not. The notBefore bound is exclusive: 09:00:00 is refused and 09:00:01 is
    // offered. A time that cannot be read does not rule a report out. If the newest crash was
    // already seen, no older one takes its place. 13:30 at +02:00 is 11:30 UTC, which lies between
    // the bound and now.
    const std::vector<Case> cases{
        {"exactly 24 hours old", {report("a", "2026-03-01T12:00:00Z")}, {}, {}, "a"},
        {"a second older", {report("a", "2026-03-01T11:59:59Z")}, {}, {}, std::nullopt},
        {"a time that does not parse", {report("a", "yesterday")}, {}, {}, "a"},
        {"an empty time", {report("a", "")}, {}, {}, "a"},
        {"not a crash", {report("a", "2026-03-02T11:00:00Z", "oom_reports", false)}, {}, {}, std::nullopt},
        {"the newest of several",
         {report("b", "2026-03-02T10:00:00Z"), report("c", "2026-03-02T11:00:00Z"), report("a", "2026-03-02T09:30:00Z")},
         {}, {}, "c"},
        {"the newest was seen, an older one was not",
         {report("b", "2026-03-02T10:00:00Z"), report("c", "2026-03-02T11:00:00Z")}, {}, u"c"_s, std::nullopt},
        {"at the version change", {report("a", "2026-03-02T09:00:00Z")}, notBefore, {}, std::nullopt},
        {"after the version change", {report("a", "2026-03-02T09:00:01Z")}, notBefore, {}, "a"},
        {"an offset time in UTC", {report("a", "2026-03-02T13:30:00+02:00")}, notBefore, {}, "a"},
        {"nothing", {}, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto offered = reportToOffer(c.reports, now, c.notBefore, c.lastSeen);
        EXPECT_EQ(offered ? std::optional(offered->name()) : std::nullopt, c.offered) << c.what;
    }
}

TEST(CrashOffer, aReportNamedByItsSourceIsSeenByNameAndTime) {
    // A core report's name is its own file, so the name is enough as a key. An "oom" report has
    // the same name each time, so the crash time is joined to it.
    EXPECT_EQ(seenKeyOf(report("a.log", "2026-03-02T10:00:00Z", "core")), u"a.log"_s);
    EXPECT_EQ(seenKeyOf(report("oom", "2026-03-02T10:00:00Z", "oom")), u"oom@2026-03-02T10:00:00Z"_s);
    // The name is the same but the time is an hour later, so the key differs from the stored one
    // and the report is offered again.
    const auto again = reportToOffer({report("oom", "2026-03-02T11:00:00Z", "oom")},
                                     QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC), std::nullopt,
                                     u"oom@2026-03-02T10:00:00Z"_s);
    EXPECT_TRUE(again.has_value());
}

TEST(CrashExcerpt, startsAtTheFirstCrashLineAndIsBounded) {
    const QString text = u"noise\nmore noise\n\n[signal SIGSEGV: segmentation violation]\ngoroutine 1\n"_s;
    // crashStartOf gives the position of the first line that looks like a crash, and excerptOf
    // takes the text from there. The noise before it and the final line break are left out.
    const auto excerpt = excerptOf(text, crashStartOf(text));
    ASSERT_TRUE(excerpt);
    EXPECT_EQ(excerpt->headline, u"[signal SIGSEGV: segmentation violation]"_s);
    EXPECT_EQ(excerpt->excerpt, u"[signal SIGSEGV: segmentation violation]\ngoroutine 1"_s);

    // Without a crash line the start is 0, so the text is shown from its beginning. Text made only
    // of white space gives no excerpt at all.
    EXPECT_EQ(crashStartOf(u"no crash line here\nat all"_s), 0);
    EXPECT_EQ(excerptOf(u"\n   \n\t\n"_s), std::nullopt);

    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines.append(u"line %1 "_s.arg(i) + QString(80, u'x'));
    const auto cut = excerptOf(u"panic: "_s + QString(300, u'p') + u"\n"_s + lines.join(u'\n'));
    ASSERT_TRUE(cut);
    // The first line has 307 characters and is cut to 200 plus the ellipsis, hence 201. The whole
    // text has over 9,000 characters and is cut to 3,000 plus a line break and the ellipsis, hence
    // 3,002.
    EXPECT_EQ(cut->headline.size(), 201);
    EXPECT_TRUE(cut->headline.endsWith(u"…"_s));
    EXPECT_EQ(cut->excerpt.size(), 3002);
    EXPECT_TRUE(cut->excerpt.endsWith(u"\n…"_s));
}

TEST(CrashExcerpt, theClientsOwnCrashTextsOfTheNativeKinds) {
    QTemporaryDir dir;
    // This creates a directory whose name ends in .txt; it must not be counted as a crash file.
    QDir(dir.path()).mkpath(u"app_crashes/folder.txt"_s);
    for (const char* name : {"2026-03-02T08-15-30-123-native.txt", "2026-03-02T08-15-31-000-ui.txt",
                             "2026-03-02T07-00-00-000-anr.txt", "short-android.txt", "2026-03-02T09-00-00-000-native.log"}) {
        QFile file(QDir(dir.path()).filePath(u"app_crashes/"_s + QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("fatal error: native crash\n");
    }
    // The four .txt files count and the .log file does not. Only three become reports, because the
    // "ui" kind is left out. They are ordered by name, so the 07:00 file comes first and
    // "short-android.txt" last.
    EXPECT_EQ(appCrashFiles(dir.path()).size(), 4);
    const auto reports = appCrashReports(dir.path());
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].name(), "2026-03-02T07-00-00-000-anr.txt");
    // The time is taken from the file name and read as UTC, without the milliseconds. A name that
    // holds no time, like the last one, gives an empty string.
    EXPECT_EQ(reports[0].crashed_at(), "2026-03-02T07:00:00Z");
    EXPECT_EQ(reports[1].name(), "2026-03-02T08-15-30-123-native.txt");
    EXPECT_EQ(reports[2].crashed_at(), "");
    EXPECT_EQ(reports[1].source(), "app_crashes");
    const auto excerpt = readCrashExcerpt(dir.path(), reports[1]);
    ASSERT_TRUE(excerpt);
    EXPECT_EQ(excerpt->headline, u"fatal error: native crash"_s);
    // No such folder was written here: for this source the excerpt is a fixed sentence naming the
    // folder and the report, not text read from a log.
    const auto oom = readCrashExcerpt(dir.path(), report("x", "", "oom_reports"));
    ASSERT_TRUE(oom);
    EXPECT_EQ(oom->excerpt, u"The core ran out of memory (oom_reports/x)."_s);
}

class CrashReports : public Fixture {
protected:
    CrashReportNotifier& notifier() { return container->notifier(crashReportNotifierProvider); }
    void introDone() { run(container->notifier(Preferences::introCompleted).update(true)); }
    QString lastSeen() { return container->read(Preferences::lastSeenCrashReport); }
};

TEST_F(CrashReports, beforeTheIntroductionNothingIsOfferedOrDeleted) {
    writeFile(u"app_crashes/2026-03-02T11-00-00-000-native.txt"_s, "fatal error: x\n");
    // This call comes before the introduction is done, yet it uses up the one check of this run.
    // The second call therefore leaves the file in place too, although the introduction is
    // complete by then.
    run(notifier().checkOnStart());
    introDone();
    run(notifier().checkOnStart()); // only the first call of a run does anything
    EXPECT_EQ(appCrashFiles(workingDir()).size(), 1);
    EXPECT_EQ(lastSeen(), QString());
}

TEST_F(CrashReports, aNewVersionDropsOldCrashesAndALaterCoreCrashIsOffered) {
    StandinInProcess standin(workingDir());
    core->fg = core->bg = standin.client();
    introDone();
    writeFile(u"app_crashes/2026-03-02T11-00-00-000-native.txt"_s, "fatal error: before the update\n");
    writeFile(u"crash_reports/2026-03-02T11-30-00/go.log"_s, "panic: before the update\n");
    // No version has been stored yet, so this check counts as a change of version: the client's
    // own crash files are deleted and the current version is saved.
    run(notifier().checkOnStart());
    EXPECT_TRUE(appCrashFiles(workingDir()).isEmpty());
    EXPECT_EQ(container->read(Preferences::crashReportsVersion), u"2.1.0+210"_s);
    EXPECT_EQ(lastSeen(), QString()); // the core's crash came before the check

    // The next report is dated 12:00:30, after the moment of the version check. One that was not
    // later than that moment would be passed over like the 11:30 one.
    clock.advance(60s);
    writeFile(u"crash_reports/2026-03-02T12-00-30/go.log"_s, "panic: after the update\n");
    std::optional<kcore::CrashReport> shown;
    std::optional<CrashExcerpt> shownExcerpt;
    // The offer is set only for a while and is empty again by the end, so the listener copies the
    // report and its excerpt while they are present. Reading them after the wait would find
    // neither.
    auto watching = container->listen(crashReportNotifierProvider, [&](const std::optional<kcore::CrashReport>& state) {
        if (state) {
            shown = state;
            shownExcerpt = notifier().offeredExcerpt(); // read before the dialog opened
        }
    });
    core->crash();
    ASSERT_TRUE(testsupport::waitUntil([&] { return lastSeen() == u"2026-03-02T12-00-30"_s; }));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->source(), "crash_reports");
    EXPECT_EQ(container->read(crashReportNotifierProvider), std::nullopt);
    ASSERT_TRUE(shownExcerpt);
    EXPECT_EQ(shownExcerpt->headline, u"panic: after the update"_s);
    EXPECT_FALSE(notifier().offeredExcerpt()); // gone with the offer
}

TEST_F(CrashReports, withoutACoreTheClientsOwnCrashIsOfferedAfterThreeTries) {
    introDone();
    // Storing the current version beforehand keeps the check from treating this run as an update,
    // which would delete both files before one could be offered.
    run(container->notifier(Preferences::crashReportsVersion).update(u"2.1.0+210"_s));
    writeFile(u"app_crashes/2026-03-02T11-00-00-000-native.txt"_s, "fatal error: native\n");
    writeFile(u"app_crashes/2026-02-27T11-00-00-000-native.txt"_s, "fatal error: too old\n");
    auto checking = testsupport::probe(notifier().checkOnStart());
    // Each pass waits until the notifier has set its retry timer before moving the clock, since
    // advancing earlier would miss it. The wait also ends if the task is done, so that finishing
    // too soon fails at the next line and not by a timeout.
    for (int wait = 0; wait < CrashReportNotifier::startTries; ++wait) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return clock.pendingTimers() > 0 || checking->done; }));
        EXPECT_FALSE(checking->done);
        clock.advance(CrashReportNotifier::retryPause);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return checking->done; }));
    EXPECT_EQ(lastSeen(), u"2026-03-02T11-00-00-000-native.txt"_s);
    EXPECT_EQ(appCrashFiles(workingDir()).size(), 1); // the one over 24 hours old went
}

} // namespace
