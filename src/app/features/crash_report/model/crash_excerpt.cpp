#include "features/crash_report/model/crash_excerpt.h"

#include "core/utils/text_cut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A crash text is read up to this size; the excerpt needs only its opening lines.
constexpr qint64 kMaxCrashRead = 4 * 1024 * 1024;
constexpr int kExcerptLines = 60;
constexpr int kExcerptChars = 3000;
constexpr int kHeadlineChars = 200;

// The file `relative` below `folder`, when it is a plain file whose real path stays inside the folder.
std::optional<QString> readInside(const QString& folder, const QString& relative) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    const QFileInfo info(QDir(folder).filePath(relative));
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')) || !QFileInfo(real).isFile())
        return std::nullopt;
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.read(kMaxCrashRead));
}

} // namespace

QStringList appCrashFiles(const QString& workingDir) {
    QDir folder(QDir(workingDir).filePath(QLatin1String(kAppCrashFolder)));
    if (!folder.exists())
        return {};
    QStringList files;
    const auto entries = folder.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.filePath().endsWith(QLatin1String(".txt")))
            files.append(entry.filePath());
    }
    files.sort();
    return files;
}

QString crashTimeTextOf(const QString& fileName) {
    if (fileName.size() < 19)
        return {};
    QString clock = fileName.mid(11, 8);
    clock.replace(QLatin1Char('-'), QLatin1Char(':'));
    return fileName.left(10) + QLatin1Char('T') + clock + QLatin1Char('Z');
}

std::vector<kcore::CrashReport> appCrashReports(const QString& workingDir) {
    std::vector<kcore::CrashReport> reports;
    for (const QString& path : appCrashFiles(workingDir)) {
        const QFileInfo info(path);
        const QString stem = info.completeBaseName();
        const QString kind = stem.mid(stem.lastIndexOf(QLatin1Char('-')) + 1);
        if (kind != u"android" && kind != u"native" && kind != u"anr")
            continue;
        kcore::CrashReport report;
        report.set_name(info.fileName().toStdString());
        report.set_crashed_at(crashTimeTextOf(info.fileName()).toStdString());
        report.set_source(kAppCrashSource);
        report.set_is_crash(true);
        reports.push_back(std::move(report));
    }
    return reports;
}

bool isSingleComponent(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('/')) &&
           !name.contains(QChar(0));
}

qsizetype crashStartOf(const QString& text) {
    static const QRegularExpression start(QStringLiteral(R"(^(panic: |fatal error: |runtime: |SIG[A-Z]+: |\[signal ))"),
                                          QRegularExpression::MultilineOption);
    const auto match = start.match(text);
    return match.hasMatch() ? match.capturedStart() : 0;
}

std::optional<CrashExcerpt> excerptOf(const QString& text, qsizetype start) {
    const QStringList lines = text.mid(start).split(QLatin1Char('\n'));
    QString headline;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty()) {
            headline = line.trimmed();
            break;
        }
    }
    if (headline.isEmpty())
        return std::nullopt;
    QString excerpt = lines.mid(0, kExcerptLines).join(QLatin1Char('\n'));
    qsizetype end = excerpt.size();
    while (end > 0 && excerpt.at(end - 1).isSpace())
        --end;
    excerpt.truncate(end);
    if (excerpt.size() > kExcerptChars)
        excerpt = leftWhole(excerpt, kExcerptChars) + QStringLiteral("\n…");
    if (headline.size() > kHeadlineChars)
        headline = leftWhole(headline, kHeadlineChars) + QStringLiteral("…");
    return CrashExcerpt{headline, excerpt};
}

std::optional<CrashExcerpt> readCrashExcerpt(const QString& workingDir, const kcore::CrashReport& report) {
    const QString name = QString::fromStdString(report.name());
    const QString source = QString::fromStdString(report.source());
    if (source == u"oom_reports") {
        return CrashExcerpt{QStringLiteral("The core ran out of memory"),
                            QStringLiteral("The core ran out of memory (oom_reports/") + name + QStringLiteral(").")};
    }
    // The name comes from the core: one path component, or nothing is read.
    if (!isSingleComponent(name))
        return std::nullopt;
    const QDir dir(workingDir);
    if (source == QLatin1String(kAppCrashSource)) {
        const auto text = readInside(dir.filePath(QLatin1String(kAppCrashFolder)), name);
        return text ? excerptOf(*text) : std::nullopt;
    }
    const auto text = source == u"crash_reports"
                          ? readInside(dir.filePath(QStringLiteral("crash_reports")), name + QStringLiteral("/go.log"))
                          : readInside(workingDir, name);
    if (!text)
        return std::nullopt;
    return excerptOf(*text, crashStartOf(*text));
}
