// The pure rules of the profile screens: sizes, file names, texts, geometry, QR codes and the share file.

#include "features/common/qr_code.h"
#include "features/common/share_file.h"
#include "features/common/widget/qr_code_dialog.h"
#include "features/profile/add/add_profile_rules.h"
#include "features/profile/overview/profile_tile_layout.h"
#include "features/profile/widget/download_failure_look.h"
#include "features/profile/widget/remove_inactive_profiles_dialog.h"
#include "gen/translations.h"
#include "task_probe.h"
#include "wait.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Passed explicitly to the functions under test, so the expected texts do not depend on the
// language of the machine.
const Translations english;

TEST(ShareRules, FormatSizeAndFileName) {
    // The unit is chosen before rounding: 1048575 bytes are still below 1 MB and therefore read
    // 1024.0 KB, not 1.0 MB. The last entry counts UTF-8 bytes, not characters: 600 times é makes
    // 1200 bytes, which is 1.17 KB and rounds to 1.2.
    const std::vector<std::pair<qint64, QString>> sizes = {
        {512, u"512 B"_s},        {1023, u"1023 B"_s},          {1024, u"1.0 KB"_s},  {1536, u"1.5 KB"_s},
        {1048575, u"1024.0 KB"_s}, {1048576, u"1.0 MB"_s},      {2097152, u"2.0 MB"_s},
        {QString(600, QChar(0x00E9)).toUtf8().size(), u"1.2 KB"_s},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(share_rules::formatSize(bytes), text) << bytes;
    // Each forbidden character becomes one underscore, so six of them give six. Outer spaces are
    // trimmed, an inner tab is replaced, and a name with nothing left falls back to profile.json.
    const std::vector<std::pair<QString, QString>> names = {
        {u"My: VPN/2"_s, u"My_ VPN_2.json"_s}, {u"   "_s, u"profile.json"_s}, {u"***"_s, u"___.json"_s},
        {u"a\tb"_s, u"a_b.json"_s},            {u"  x  "_s, u"x.json"_s},     {u"<>|\"?\\"_s, u"______.json"_s},
        {QString(), u"profile.json"_s},
    };
    for (const auto& [name, file] : names)
        EXPECT_EQ(share_rules::fileName(name), file) << name.toStdString();
}

TEST(ShareRules, CopyAndQrBoundaries) {
    // The limit itself may still be copied; one character more may not.
    EXPECT_FALSE(share_rules::tooLargeToCopy(QString(4 * 1024 * 1024, u'a')));
    EXPECT_TRUE(share_rules::tooLargeToCopy(QString(4 * 1024 * 1024 + 1, u'a')));
    // A JSON text whose compact form is exactly 1000 characters, then 1001.
    const auto padded = [](int length) -> QString { return u"{ \"k\" : \""_s + QString(length - 8, u'v') + u"\" }"_s; };
    // Eight characters of the compact form are fixed, so padded(1000) holds 992 times v. Its
    // spaced source is 1004 characters long, so this passes only if the limit of 1000 is applied
    // after compacting.
    ASSERT_EQ(share_rules::configQrText(padded(1000))->size(), 1000);
    EXPECT_FALSE(share_rules::configQrText(padded(1001)).has_value());
    EXPECT_FALSE(share_rules::configQrText(u"not json"_s).has_value());
    // 196 is 28 % of 700. The same share of 400 would be 112 and of 2000 would be 560, and the
    // results there are the ends of the range, 160 and 208.
    EXPECT_EQ(share_rules::qrSide(400), 160);
    EXPECT_EQ(share_rules::qrSide(700), 196);
    EXPECT_EQ(share_rules::qrSide(2000), 208);
}

TEST(QrCodes, EncodeLevelQAndDecodeWhatWasDrawn) {
    const QString link = u"https://example.com/sub?token=abc#Home"_s;
    const auto matrix = encodeQr(link);
    ASSERT_TRUE(matrix);
    // 38 bytes at level Q need version 4 (33 modules): version 3 holds 32.
    EXPECT_EQ(matrix->size, 33);
    // A QR code has finder patterns in three corners only; the bottom right one, at (32, 32) here,
    // has none.
    EXPECT_TRUE(matrix->inFinder(0, 0) && matrix->inFinder(32, 0) && matrix->inFinder(0, 32));
    EXPECT_FALSE(matrix->inFinder(32, 32));
    // 32 bytes just fit version 3. The side is 17 + 4 × version, so version 3 gives 29 modules and
    // version 4 gives 33.
    EXPECT_EQ(encodeQr(QString(32, u'a'))->size, 29);

    // Each module is drawn 8 pixels wide, with 32 pixels of white on every side. That is the quiet
    // zone of four modules a reader needs around the code; for 33 modules the image is 328 pixels
    // wide.
    QImage image(matrix->size * 8 + 64, matrix->size * 8 + 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < matrix->size; ++y)
        for (int x = 0; x < matrix->size; ++x)
            if (matrix->dark(x, y))
                painter.fillRect(32 + x * 8, 32 + y * 8, 8, 8, Qt::black);
    // The painter has to let go of the image before it is read or saved.
    painter.end();
    EXPECT_EQ(decodeQr(image), link);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    EXPECT_EQ(decodeQrFile(png), link);

    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_FALSE(decodeQr(blank));
    EXPECT_FALSE(decodeQrFile("not an image"_ba));
    // 4000 bytes are more than the largest QR version can hold at any error correction level, so
    // no matrix comes back.
    EXPECT_FALSE(encodeQr(QString(4000, u'x')));
}

TEST(QrCodes, AnImageAboveThePixelCapIsRefusedUnread) {
    // A readable code in a picture one row of pixels too many: refused from its header, never decoded.
    const auto matrix = encodeQr(u"https://example.com/big"_s);
    ASSERT_TRUE(matrix);
    // One byte per pixel keeps this picture at about 16 MB, where a 32-bit format would need four
    // times as much.
    QImage big(4096, 4097, QImage::Format_Grayscale8);
    big.fill(255);
    QPainter painter(&big);
    for (int y = 0; y < matrix->size; ++y)
        for (int x = 0; x < matrix->size; ++x)
            if (matrix->dark(x, y))
                painter.fillRect(40 + x * 10, 40 + y * 10, 10, 10, Qt::black);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Quality 0 asks Qt for the smallest PNG, so the file is small in bytes and only its
    // dimensions are too large.
    big.save(&buffer, "PNG", 0);
    EXPECT_FALSE(decodeQrFile(png));
    // The cap holds for an image already in memory too, not just for file bytes. The crop below
    // then shows that size alone was the reason, since the code lies wholly within its 1000 by
    // 1000 pixels.
    EXPECT_FALSE(decodeQr(big));
    // The same code within the cap is read.
    EXPECT_EQ(decodeQr(big.copy(0, 0, 1000, 1000)), u"https://example.com/big"_s);
}

// A share facility that looks at the file it is offered.
class InspectingShareSheet final : public platform::ShareSheet {
public:
    // Everything is read during the call and kept in the fields, because the file and its folder
    // are gone by the time the test can check them. The list must not be empty.
    QCoro::Task<platform::ShareResult> shareFiles(std::vector<platform::ShareFile> files, std::optional<QRectF>) override {
        path = files.front().path;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        content = file.readAll();
        filePermissions = QFileInfo(path).permissions();
        folderPermissions = QFileInfo(QFileInfo(path).absolutePath()).permissions();
        co_return platform::ShareResult{platform::ShareResultStatus::success, u"success"_s};
    }
    std::optional<QSizeF> mainViewSize() const override { return std::nullopt; }

    QString path;
    QByteArray content;
    QFileDevice::Permissions filePermissions;
    QFileDevice::Permissions folderPermissions;
};

TEST(ShareFile, IsPrivateNamedAfterTheProfileAndRemovedAfterwards) {
    auto sheet = std::make_shared<InspectingShareSheet>();
    auto probe = testsupport::probe(shareTextFile(sheet, u"{\"secret\":\"é\"}"_s, share_rules::fileName(u"My: VPN"_s)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done; }));
    // Two conditions: the task ended with a value, and that value is true.
    ASSERT_TRUE(probe->value && *probe->value);
    EXPECT_EQ(QFileInfo(sheet->path).fileName(), u"My_ VPN.json"_s);
    EXPECT_EQ(sheet->content, QString(u"{\"secret\":\"é\"}"_s).toUtf8());
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Qt also reports the rights of the current user as separate flags. They are masked out so
    // that exactly read and write for the owner remain; any right for group or others would break
    // the equality.
    EXPECT_EQ(sheet->filePermissions & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner);
    EXPECT_EQ(sheet->folderPermissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);
    // The file lies in a folder of its own, not directly in the shared temporary directory. That
    // folder is removed along with the file, as the last check shows.
    EXPECT_NE(QFileInfo(sheet->path).absolutePath(), QDir::tempPath());
    EXPECT_FALSE(QFileInfo::exists(sheet->path));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(sheet->path).absolutePath()));
}

TEST(ProfileTile, TrafficAndRemainingTexts) {
    // A fixed time passed in as an argument, so the remaining days do not depend on the clock.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
    const qint64 tib10 = profile_tile::unlimitedTotal;
    // The bound itself still counts as a real total; only one byte more turns the text into the
    // infinity sign.
    EXPECT_NE(profile_tile::usedTrafficText({0, 1, tib10, now.addDays(10)}), u"∞ GiB"_s);
    EXPECT_EQ(profile_tile::usedTrafficText({0, 1, tib10 + 1, now.addDays(10)}), u"∞ GiB"_s);
    struct Case {
        SubscriptionInfo info;
        QString text;
        bool error;
    };
    // The order of the rules matters: the first entry has also used 5 + 5 of 10, yet it reads as
    // expired. Use equal to the total is already out of quota. Days are cut to whole ones, so a
    // day and a minute is 1 day and an hour is 0 days, and 366 days reads as unlimited while 365
    // days and five hours does not.
    const std::vector<Case> cases = {
        {{5, 5, 10, now.addSecs(-1)}, u"Expired"_s, true},
        {{0, 10, 10, now.addDays(3)}, u"Out of quota"_s, true},
        {{0, 1, 10, now.addDays(366)}, u"Unlimited"_s, false},
        {{0, 1, 10, now.addDays(365).addSecs(5 * 3600)}, u"365 days remaining"_s, false},
        {{0, 1, 10, now.addDays(1).addSecs(60)}, u"1 day remaining"_s, false},
        {{0, 1, 10, now.addSecs(3600)}, u"0 days remaining"_s, false},
    };
    for (const Case& c : cases) {
        const auto remaining = profile_tile::remainingText(c.info, now, english);
        EXPECT_EQ(remaining.text, c.text);
        EXPECT_EQ(remaining.isError, c.error) << c.text.toStdString();
    }
}

TEST(ProfileTile, GeometryLeftToRightAndMirrored) {
    const QRectF row(0, 0, 400, profile_tile::rowHeight(1, true, false));
    // A title line is 22 high with 12 above and below. Two lines give 12 + 44 + 12 = 68, while one
    // line would need only 46 and still gets 48.
    EXPECT_EQ(profile_tile::cardHeight(1, false), 48);
    EXPECT_EQ(profile_tile::cardHeight(2, false), 68);
    EXPECT_EQ(profile_tile::cardHeight(1, true), 78);
    EXPECT_EQ(profile_tile::rowHeight(1, true, true), 12 + 78 + 84);
    const auto ltr = profile_tile::layout(row, 1, true, Qt::LeftToRight);
    // The card's height adds up from its parts: 12 + 22 title + 4 + 6 bar + 4 + 18 info + 12 = 78.
    // Across, the body starts one pixel after the action, at 12 + 48 + 1 = 61, and its contents
    // are inset by 12 on both sides, which leaves 327 - 24 = 303.
    EXPECT_EQ(ltr.card, QRectF(12, 12, 376, 78));
    EXPECT_EQ(ltr.action, QRectF(12, 12, 48, 78));
    EXPECT_EQ(ltr.body, QRectF(61, 12, 327, 78));
    EXPECT_EQ(ltr.title, QRectF(73, 24, 303, 22));
    EXPECT_EQ(ltr.bar, QRectF(73, 50, 303, 6));
    EXPECT_EQ(ltr.info, QRectF(73, 60, 303, 18));
    const auto rtl = profile_tile::layout(row, 1, true, Qt::RightToLeft);
    // Mirroring turns x into row width - x - own width: 400 - 12 - 48 = 340 for the action and 400
    // - 73 - 303 = 24 for the title. Sizes and vertical positions stay.
    EXPECT_EQ(rtl.action, QRectF(340, 12, 48, 78));
    EXPECT_EQ(rtl.title, QRectF(24, 24, 303, 22));
}

TEST(AddProfileRules, FilesSizesAndIntervals) {
    // The suffix is matched without regard to case, and the archive's name loses both folder and
    // suffix.
    EXPECT_EQ(add_profile::kindOf(u"PROFILE.ZIP"_s), add_profile::FileKind::archive);
    EXPECT_EQ(add_profile::archiveName(u"/tmp/PROFILE.ZIP"_s), u"PROFILE"_s);
    EXPECT_EQ(add_profile::kindOf(u"profile.json"_s), add_profile::FileKind::text);
    EXPECT_EQ(add_profile::kindOf(u"code.PNG"_s), add_profile::FileKind::image);
    EXPECT_DOUBLE_EQ(add_profile::buttonSize(868), 268);
    // The result is a share of the window height. The sheet needs 352 pixels here and 180 more
    // with the last flag set; in a window only 300 high it would not fit, so the share stops at 1.
    EXPECT_DOUBLE_EQ(add_profile::sheetHeightShare(868, 668, 0, false), 352.0 / 668);
    EXPECT_DOUBLE_EQ(add_profile::sheetHeightShare(868, 668, 0, true), 532.0 / 668);
    EXPECT_DOUBLE_EQ(add_profile::sheetHeightShare(868, 300, 0, false), 1.0);
    // Zero stands for the automatic interval. A whole number of days keeps the space before the
    // empty hour part, so 24 gives "1 day " with a trailing space, while 30 gives 1 day 6 hours.
    const std::vector<std::pair<int, QString>> intervals = {
        {0, u"Auto"_s}, {1, u"1 hour"_s}, {5, u"5 hours"_s}, {24, u"1 day "_s}, {30, u"1 day 6 hours"_s},
        {96, u"4 days "_s}};
    for (const auto& [hours, text] : intervals)
        EXPECT_EQ(add_profile::intervalText(hours, english), text) << hours;
}

TEST(DownloadFailureLook, StopsConnectorsAndCopiedText) {
    const ColorScheme scheme = ColorScheme::fromSeed(0xFF293CA0, Brightness::light);
    using namespace download_failure;
    const Tone network = toneOf(DownloadProblemSide::network, scheme);
    EXPECT_EQ(network.accent, scheme.error);
    // unknown: all stops in the outline at 12 %, both connectors faint, no marks.
    const Tone neutral = toneOf(DownloadProblemSide::unknown, scheme);
    for (int stop = 0; stop < 3; ++stop) {
        // The second argument is the index of the stop where the download failed; without a value
        // no stop is singled out.
        const StopLook look = stopLook(stop, std::nullopt, neutral, scheme);
        EXPECT_EQ(look.color, scheme.outline);
        EXPECT_EQ(look.fillOpacity, 0.12);
        EXPECT_EQ(look.mark, Mark::none);
    }
    EXPECT_EQ(connectorLook(1, std::nullopt, neutral, scheme), (ConnectorLook{scheme.outline, 0.3}));
    // dns fails at the internet: the device passed, connector 1 in the accent, the rest faint.
    EXPECT_EQ(stopLook(0, 1, network, scheme).mark, Mark::check);
    // Stops before the failing one get a check, the failing one a cross, and those after it
    // nothing, since the download never got that far.
    EXPECT_EQ(stopLook(1, 1, network, scheme).mark, Mark::cross);
    EXPECT_EQ(stopLook(1, 1, network, scheme).iconColor, network.container);
    EXPECT_EQ(stopLook(2, 1, network, scheme).mark, Mark::none);
    // Connector n leads to stop n. The one into the failing stop takes the accent at 0.8, and the
    // one beyond it stays in the outline at 0.3.
    EXPECT_EQ(connectorLook(1, 1, network, scheme), (ConnectorLook{network.accent, 0.8}));
    EXPECT_EQ(connectorLook(2, 1, network, scheme), (ConnectorLook{scheme.outline, 0.3}));
    // noInternet fails at the device.
    EXPECT_EQ(stopLook(0, 0, network, scheme).mark, Mark::cross);
    // With the failure at stop 0 nothing was reached, so even the first connector is faint.
    EXPECT_EQ(connectorLook(1, 0, network, scheme).opacity, 0.3);

    // The last stop's label depends on the problem: a missing subscription names the subscription,
    // a refused connection the provider.
    EXPECT_EQ(stopLabel(2, DownloadProblem::notFound, english), u"Your subscription"_s);
    EXPECT_EQ(stopLabel(2, DownloadProblem::refused, english), u"VPN provider"_s);
    EXPECT_EQ(pathAccessibleText(DownloadProblem::dns, english), u"Where it stopped: Internet"_s);
    // An unknown problem has no place on the path, so there is no sentence to read out.
    EXPECT_EQ(pathAccessibleText(DownloadProblem::unknown, english), QString());

    // Neither a status nor details: the copied text then gives code 0 and leaves out the details
    // section, while the technical text shows a question mark.
    const ProfileDownloadFailure plain(DownloadProblem::badStatus, std::nullopt, {});
    const QString copied = copyText(plain, u"Failed to update profile"_s, english);
    EXPECT_TRUE(copied.startsWith(u"Failed to update profile\n\nThe server answered with an error\n\n"_s));
    EXPECT_TRUE(copied.contains(u"(code 0)"_s));
    EXPECT_FALSE(copied.contains(u"Details:"_s));
    EXPECT_EQ(technicalText(plain, english), u"Error code: ?"_s);
    const ProfileDownloadFailure detailed(DownloadProblem::serverError, std::nullopt, u"HTTP 503 from core"_s);
    // Without a status the code comes from the kind of problem, here 500. The 503 inside the
    // details is not parsed; it is only repeated at the end.
    EXPECT_TRUE(copyText(detailed, u"T"_s, english).contains(u"(code 500)"_s));
    EXPECT_TRUE(copyText(detailed, u"T"_s, english).endsWith(u"Details:\nHTTP 503 from core"_s));
    EXPECT_EQ(technicalText(detailed, english), u"Error code: ?\nHTTP 503 from core"_s);
}

TEST(RemoveInactiveReasons, NamesTheReasonAndItsDate) {
    InactiveProfile entry{RemoteProfileEntity{}, InactiveReason::expired, std::nullopt};
    EXPECT_EQ(RemoveInactiveProfilesDialog::reasonText(entry, english), u"Expired"_s);
    entry.since = QDateTime(QDate(2026, 2, 3), QTime(10, 0));
    EXPECT_TRUE(RemoveInactiveProfilesDialog::reasonText(entry, english).startsWith(u"Expired on "_s));
    // Mended: the date had a fixed English pattern; it is the language's medium date, in its own order.
    const QLocale before;
    for (const auto& [locale, date] : {std::pair{QLocale(QLocale::English, QLocale::UnitedStates), u"Feb 3, 2026"_s},
                                       std::pair{QLocale(QLocale::German, QLocale::Germany), u"3. Feb. 2026"_s}}) {
        QLocale::setDefault(locale);
        // Only the date follows the default locale; the words come from the translations passed
        // in, so they stay English in the German case. EXPECT lets the loop go on after a
        // mismatch, so the restoring line is still reached.
        EXPECT_EQ(RemoveInactiveProfilesDialog::reasonText(entry, english), u"Expired on "_s + date)
            << locale.name().toStdString();
    }
    QLocale::setDefault(before);
    // The date is still set here but does not appear: this reason has no dated wording.
    entry.reason = InactiveReason::noTraffic;
    EXPECT_EQ(RemoveInactiveProfilesDialog::reasonText(entry, english), u"No traffic left"_s);
    entry.reason = InactiveReason::updateFailing;
    EXPECT_TRUE(RemoveInactiveProfilesDialog::reasonText(entry, english).startsWith(u"Updates failing since "_s));
    // Without a date the text falls back to a wording that needs none.
    entry.since.reset();
    EXPECT_EQ(RemoveInactiveProfilesDialog::reasonText(entry, english), u"Updates keep failing"_s);
}

} // namespace
