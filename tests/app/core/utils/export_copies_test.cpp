#include "core/utils/export_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr auto ownerOnlyMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

QFileDevice::Permissions modeOf(const QString& path) {
    return QFile(path).permissions();
}

// Copies of private files (the log saved elsewhere, the report archive) and the export of a profile's configuration
// (its passwords) are owner-only like their sources, also when they replace a file others could read.
TEST(ExportCopies, CopiesAndPrivateExportsAreOwnerOnly) {
    QTemporaryDir dir;
    const QString source = dir.filePath(u"app.log"_s);
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SEVERE secret line");
    file.close();
    ASSERT_TRUE(QFile::setPermissions(source, ownerOnlyMode));
    const QString replaced = dir.filePath(u"replaced.zip"_s);
    QFile old(replaced);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ASSERT_TRUE(QFile::setPermissions(replaced, ownerOnlyMode | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    const struct {
        const char* what;
        QString target;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"log copy", dir.filePath(u"saved/app.log"_s), [&](const QString& to) {
             QDir().mkpath(QFileInfo(to).absolutePath());
             export_files::copy(source, to);
         }},
        {"report archive over a readable file", replaced, [&](const QString& to) { export_files::copy(source, to); }},
        {"profile configuration", dir.filePath(u"profile.json"_s),
         [](const QString& to) { export_files::write(to, "{\"password\":\"p\"}", true); }},
    };
    for (const auto& c : cases) {
        c.make(c.target);
        EXPECT_EQ(modeOf(c.target), ownerOnlyMode) << c.what;
    }
}

TEST(ExportCopies, TheJsonExtensionIsAddedWhenMissing) {
    const struct {
        QString chosen;
        QString saved;
    } cases[] = {
        {u"/home/u/rules"_s, u"/home/u/rules.json"_s},
        {u"/home/u/rules.json"_s, u"/home/u/rules.json"_s},
        {u"/home/u/Rules.JSON"_s, u"/home/u/Rules.JSON"_s},
        {u"/home/u/rules.txt"_s, u"/home/u/rules.txt.json"_s},
        {u"/home/u/.json"_s, u"/home/u/.json.json"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(export_files::withExtension(c.chosen, u".json"_s), c.saved) << c.chosen.toStdString();
}

} // namespace
