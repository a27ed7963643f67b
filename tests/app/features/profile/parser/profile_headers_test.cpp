/*
 * Checks the parts of the profile parser that turn text into values, with no network: headers from
 * content and response, usage figures, file names, titles, and the strict base64 and UTF-8
 * decoding beneath them. Most tests are tables of input and expected output. Others compare two
 * routes to the same answer: readers that work in pieces against decoding the whole text, and the
 * file name scanner against an older regular expression. Their inputs are sized so that characters
 * fall across the piece boundaries. The file readers work on a temporary directory.
 */
#include "features/profile/data/profile_parser.h"
#include "features/profile/data/profile_text_file.h"
#include "features/profile/data/strict_text.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using json = nlohmann::ordered_json;

// A failed parse is recorded as a test failure and then gives an empty object, so the caller's
// comparison still runs and value() is not called on an error.
PopulatedHeaders populate(const QString& content, json remote = json::object()) {
    const auto result = ProfileParser::populateHeaders(content, FlatHeaders{std::move(remote)});
    EXPECT_TRUE(result.has_value());
    return result.value_or(PopulatedHeaders::object());
}

TEST(ProfileHeadersTest, ContentHeadersFromTheFirstTenLines) {
    // Both "#" and "//" introduce a header line, and the name is lower-cased on the way in.
    EXPECT_EQ(populate(QStringLiteral("#profile-title: My List\nvless://a")), (json{{"profile-title", "My List"}}));
    EXPECT_EQ(populate(QStringLiteral("//Profile-Update-Interval: 12\n")), (json{{"profile-update-interval", "12"}}));

    QString eleven;
    for (int i = 0; i < 10; ++i)
        eleven += QStringLiteral("line\n");
    eleven += QStringLiteral("#profile-title: late\n");
    EXPECT_EQ(populate(eleven), json::object());

    // Later lines replace earlier ones; values keep their colons.
    EXPECT_EQ(populate(QStringLiteral("#support-url: a\n#support-url: https://x.example/a:b\n")),
              (json{{"support-url", "https://x.example/a:b"}}));
}

TEST(ProfileHeadersTest, ResponseHeadersWinAndOnlyAllowedNonEmptyKeysStay) {
    // The content offers four names: profile-title loses to the response, unknown is not on the
    // allowed list, fragment has no value, and keep-top stays. From the response, content-type is
    // dropped as not allowed.
    const auto headers = populate(QStringLiteral("#profile-title: content\n#keep-top: 3\n#unknown: x\n#fragment:\n"),
                                  json{{"profile-title", "response"},
                                       {"content-type", "text/plain"},
                                       {"subscription-userinfo", json::array({"a", "b"})}});
    // ordered_json compares objects in key order, so this also fixes the order: the response's
    // headers first, then what the content adds.
    EXPECT_EQ(headers, (json{{"profile-title", "response"},
                             {"subscription-userinfo", json::array({"a", "b"})},
                             {"keep-top", "3"}}));
}

TEST(ProfileHeadersTest, KeysMustMatchExactly) {
    // Response keys are not lower-cased at this stage, unlike names in the content. A caller has
    // to pass them in lower case, or they are dropped.
    EXPECT_EQ(populate(QString(), json{{"Subscription-Userinfo", "upload=1"}}), json::object());
}

TEST(ProfileHeadersTest, Base64ContentIsDecodedOnlyWhenStrict) {
    const QByteArray plain = "#profile-title: B64\nvless://x";
    EXPECT_EQ(populate(QString::fromLatin1(plain.toBase64())), (json{{"profile-title", "B64"}}));
    // The usual form ends in a line break; it is read all the same.
    EXPECT_EQ(populate(QString::fromLatin1(plain.toBase64()) + QLatin1Char('\n')), (json{{"profile-title", "B64"}}));
    EXPECT_EQ(populate(QString::fromLatin1(plain.toBase64()) + QStringLiteral("\r\n")), (json{{"profile-title", "B64"}}));
    // A line break inside the base64, here after four characters, is not strict. The content is
    // then read as plain text, which holds no header line.
    EXPECT_EQ(populate(QString::fromLatin1(plain.toBase64()).insert(4, QLatin1Char('\n'))), json::object());

    // Only the head of a decoded body is read, but all of it must be UTF-8.
    QByteArray body;
    for (int i = 0; i < 9; ++i)
        body += "line\n";
    body += "#profile-title: tenth\n#keep-top: eleventh\nvless://x\n";
    EXPECT_EQ(populate(QString::fromLatin1(body.toBase64())), (json{{"profile-title", "tenth"}}));
    // The bad byte comes after the ten lines that are searched, yet it stops the whole body from
    // counting as base64 text.
    EXPECT_EQ(populate(QString::fromLatin1(QByteArray(body + "\xff").toBase64())), json::object());
}

TEST(ProfileHeadersTest, AHeaderBlockOfTenThousandLines) {
    QString content;
    json remote = json::object();
    for (int i = 0; i < 10000; ++i) {
        // Neither of the generated names is on the allowed list, so 10,000 lines of content and as
        // many response headers leave nothing but the title.
        content += QStringLiteral("#x-header-%1: value %1\n").arg(i);
        remote["x-response-" + std::to_string(i)] = "v";
    }
    // Put in front because a header line after the tenth is not read.
    content.prepend(QStringLiteral("#profile-title: first\n"));
    EXPECT_EQ(populate(content, remote), (json{{"profile-title", "first"}}));
}

TEST(ProfileHeadersTest, UsageInformation) {
    struct Case {
        const char* text;
        std::optional<std::array<std::int64_t, 4>> expected;
    };
    // What a total of 0, or an empty one, reads as.
    constexpr std::int64_t unlimited = 1099511627776001;
    // What an expire of 0 or an empty one reads as, and also the ceiling: 99999999999 is larger
    // and comes back as this value.
    constexpr std::int64_t far = 92233720368;
    // The four fields stand or fall together. A negative, nan or inf number refuses the line, and
    // so does a missing total or expire, while "total=" with no value is accepted. Fractions are
    // cut, so 2.9 gives 2, and 1.5e3 gives 1500. In "upload=1=9" the value ends at the second
    // equals sign. Field names must be in lower case.
    const std::vector<Case> cases{
        {"upload=100; download=200; total=300; expire=1700000000", {{100, 200, 300, 1700000000}}},
        {"upload=100; download=200; total=0; expire=0", {{100, 200, unlimited, far}}},
        {"upload=1.5e3; download=-5; total=10; expire=1", std::nullopt},
        {"upload=1.5e3; download=2; total=10; expire=1", {{1500, 2, 10, 1}}},
        {"upload=1; download=2", std::nullopt},
        {"upload=1; download=2; total=; expire=", {{1, 2, unlimited, far}}},
        {"upload=1; download=2; total=5; expire=99999999999", {{1, 2, 5, far}}},
        {"upload=1;download=2;total=5;expire=7;=9;junk;upload=x", std::nullopt},
        {"upload=nan; download=2; total=5; expire=7", std::nullopt},
        {"upload=inf; download=2; total=5; expire=7", std::nullopt},
        {"UPLOAD=1; DOWNLOAD=2; TOTAL=3; EXPIRE=4", std::nullopt},
        {"upload=1=9; download=2.9; total=3; expire=4", {{1, 2, 3, 4}}},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto info = ProfileParser::parseSubscriptionInfo(QString::fromLatin1(c.text));
        // Presence is compared first, so both optionals hold a value by the time they are read
        // below.
        ASSERT_EQ(info.has_value(), c.expected.has_value()) << c.text;
        if (!info)
            continue;
        EXPECT_EQ(info->upload, (*c.expected)[0]) << c.text;
        EXPECT_EQ(info->download, (*c.expected)[1]) << c.text;
        EXPECT_EQ(info->total, (*c.expected)[2]) << c.text;
        // The header counts in seconds and QDateTime in milliseconds, so 1700000000 is compared as
        // 1700000000000.
        EXPECT_EQ(info->expire.toMSecsSinceEpoch(), (*c.expected)[3] * 1000) << c.text;
    }
}

TEST(ProfileHeadersTest, FileNameFromContentDisposition) {
    // The extended form, filename*, is percent-decoded and has to give valid UTF-8. "%E2%9C%93" is
    // one whole three-byte character; "%E2%9C" lacks the last byte, so that name is refused rather
    // than repaired.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"attachment; filename*=UTF-8''My%20VPN.yaml", "My VPN.yaml"},
        {"attachment; filename=\"list.txt\"", "list.txt"},
        {"attachment; filename=list.txt", "list.txt"},
        {"attachment; FILENAME=Token.txt; size=3", "Token.txt"},
        {"attachment; FILENAME*=utf-8''%E2%9C%93.txt", "\xE2\x9C\x93.txt"},
        // Broken escapes fall through to the quoted name, or to nothing.
        {"attachment; filename*=UTF-8''bad%zz.txt; filename=\"fallback.txt\"", "fallback.txt"},
        {"attachment; filename*=UTF-8''bad%E2%9C.txt", ""},
        {"attachment; filename*=UTF-8''trailing%", ""},
        {"attachment; filename*=UTF-8''%FF%FE", ""},
        {"attachment; filename=\"\"", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ProfileParser::filenameFromContentDisposition(QString::fromUtf8(text)), QString::fromUtf8(expected))
            << text;
}

TEST(ProfileHeadersTest, Base64Titles) {
    // Titles are read more leniently than content: blanks around them are ignored, and the padding
    // may be left off, but half of it, one "=" where two belong, is refused. Two characters carry
    // 12 bits, which give one byte with four bits dropped; a single character has 6 bits and gives
    // nothing.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"TXkgVlBO", "My VPN"},     {" TXkgVlBO ", "My VPN"}, {"TXkgVlBOIQ", "My VPN!"},
        {"TXkgVlBOIQ==", "My VPN!"}, {"TXkgVlBOIQ=", ""},      {"***", ""},
        {"TX", "M"},                {"T", ""},                {"_-8", ""},
        {"", ""},
    };
    // "_-8" decodes to bytes that are no UTF-8.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ProfileParser::decodeBase64Title(QString::fromLatin1(text)), QString::fromUtf8(expected)) << text;
}

TEST(SafeDecodeBase64Test, StrictOrUnchanged) {
    // Here the padding must be complete and no whitespace is allowed, so "aGVsbG8" comes back
    // unchanged although a title could be written that way. Both alphabets work, with "_" or "/".
    // The inputs "/w==" and "wyg=" are well-formed base64, but their bytes are not UTF-8, so they
    // too stay as they were.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("aGVsbG8="), QStringLiteral("hello")},
        {QStringLiteral("aGVsbG8h"), QStringLiteral("hello!")},
        {QStringLiteral("Pz8_Pw=="), QStringLiteral("??\?\?")},
        {QStringLiteral("Pz8/Pw=="), QStringLiteral("??\?\?")},
        // Every broken shape comes back as it went in.
        {QStringLiteral("aGVsbG8"), QStringLiteral("aGVsbG8")},
        {QStringLiteral("aGVsbG8=\n"), QStringLiteral("aGVsbG8=\n")},
        {QStringLiteral("aGVs bG8="), QStringLiteral("aGVs bG8=")},
        {QStringLiteral("aGVsbG8=="), QStringLiteral("aGVsbG8==")},
        {QStringLiteral("a==="), QStringLiteral("a===")},
        {QStringLiteral("===="), QStringLiteral("====")},
        {QStringLiteral("aG=sbG8="), QStringLiteral("aG=sbG8=")},
        {QStringLiteral("aGVsbG8*"), QStringLiteral("aGVsbG8*")},
        {QStringLiteral("aGVsbG\u00e98="), QStringLiteral("aGVsbG\u00e98=")},
        {QStringLiteral("/w=="), QStringLiteral("/w==")},
        {QStringLiteral("wyg="), QStringLiteral("wyg=")},
        {QStringLiteral("vless://x#y"), QStringLiteral("vless://x#y")},
        {QString(), QString()},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(safeDecodeBase64(input), expected) << input.toStdString();
        // The second call hands over a string it may consume. Input that is returned unchanged
        // must survive that as well.
        QString handedOver = input;
        EXPECT_EQ(safeDecodeBase64(std::move(handedOver)), expected) << input.toStdString();
    }
}

TEST(SafeDecodeBase64Test, TheUtf8CheckAgreesWithTheDecoder) {
    // Among the refused shapes are an overlong form (c0 af), a surrogate (ed a0 80), a sequence
    // cut short (e2 82) and a code point above U+10FFFF (f4 90 80 80). The literal before "bom" is
    // split because "b" would otherwise be read as part of the hex escape, and the last entry
    // needs its length given, as it contains a null byte.
    const QByteArray cases[] = {
        "plain",          "caf\xc3\xa9",      "\xef\xbb\xbf" "bom", "\xf0\x9f\x98\x80", "\xef\xbf\xbf",
        "\xc0\xaf",       "\xed\xa0\x80",    "\xe2\x82",          "\xf4\x90\x80\x80", "\xff",
        "ok\x80",         QByteArray("a\0b", 3),
    };
    // Compares the two functions with each other, so a change to the rules for UTF-8 has to be
    // made in both.
    for (const QByteArray& bytes : cases)
        EXPECT_EQ(isStrictUtf8(bytes), decodeUtf8Strict(bytes).has_value()) << bytes.toHex().toStdString();
}

// The head is read in pieces of 49,152 decoded bytes: every cut of a two-, three- and four-byte sequence at a
// piece's end reads as the whole text would, and a sequence broken in a later piece or at the end refuses it all.
TEST(SafeDecodeBase64Test, TheHeadReadInPiecesAgreesWithTheWhole) {
    const QByteArray characters[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    for (const QByteArray& character : characters) {
        // The shift is the number of bytes between the character's start and the end of the first
        // piece. With 2 and the three-byte character, two bytes fall into the first piece and one
        // into the next; with 0 the character starts the second piece.
        for (int shift = 0; shift < 4; ++shift) {
            // 49,152 decoded bytes are 65,536 base64 characters, a whole number of groups of four,
            // so the base64 itself is not cut inside a group.
            const QByteArray first = QByteArray(49152 - shift, 'a') + character;
            const QByteArray bytes = first + "\nsecond\nthird";
            const QString text = QString::fromLatin1(bytes.toBase64());
            // The line break that ends the last requested line is not part of the head; asking for
            // more lines than there are gives the whole text.
            EXPECT_EQ(decodedBase64Head(text, 1), QString::fromUtf8(first)) << shift;
            EXPECT_EQ(decodedBase64Head(text, 2), QString::fromUtf8(first + "\nsecond")) << shift;
            EXPECT_EQ(decodedBase64Head(text, 10), QString::fromUtf8(bytes)) << shift;
            EXPECT_EQ(safeDecodeBase64(text), QString::fromUtf8(bytes)) << shift;
            // Ends the text with a lead byte whose continuation never comes. One requested line
            // would be complete long before that, yet the result must be empty.
            const QByteArray cutShort = bytes + character.left(1);
            EXPECT_EQ(decodedBase64Head(QString::fromLatin1(cutShort.toBase64()), 1), std::nullopt) << shift;
            // The extra 49,152 bytes move the stray byte beyond the second piece, so a reader that
            // stopped after the requested line would miss it.
            const QByteArray strayLater = bytes + QByteArray(49152, 'b') + "\x80";
            EXPECT_EQ(decodedBase64Head(QString::fromLatin1(strayLater.toBase64()), 1), std::nullopt) << shift;
        }
    }
}

// Each call overwrites the same file, so a path from an earlier call in the same directory now
// leads to the new bytes. The file is closed on return, which writes out buffered data before a
// reader opens it.
QString fileHolding(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("profile.txt"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

// Profile files are read in pieces of 64 KiB: a sequence cut at a piece's end reads as the whole file would, and a
// broken or unfinished one refuses the file.
TEST(ProfileTextFileTest, TheTextReadInPiecesAgreesWithTheWhole) {
    QTemporaryDir dir;
    const QByteArray characters[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    for (const QByteArray& character : characters) {
        // Moves the character across the end of the first 65,536 bytes, so that it is cut at
        // different places or just fits.
        for (int shift = 0; shift < 4; ++shift) {
            const QByteArray bytes = QByteArray(65536 - shift, 'a') + character + "\nsecond";
            EXPECT_EQ(readProfileText(fileHolding(dir, bytes)), QString::fromUtf8(bytes)) << shift;
            EXPECT_FALSE(readProfileText(fileHolding(dir, bytes + character.left(1)))) << shift;
            // 70,000 more bytes are over one piece, so the stray byte sits in a later piece than
            // the character under test.
            EXPECT_FALSE(readProfileText(fileHolding(dir, bytes + QByteArray(70000, 'b') + "\x80"))) << shift;
        }
    }
    // An empty file is valid and gives an empty text, which is not the same as the missing value
    // of a refused file.
    EXPECT_EQ(readProfileText(fileHolding(dir, {})), QString());
}

// Decoded from the file's bytes, the text is what trimming the file's text and decoding it gives.
TEST(ProfileTextFileTest, TheDecodedTextIsTheTrimmedTextDecoded) {
    QTemporaryDir dir;
    // 100,013 bytes, so the plain form needs two pieces of 64 KiB; its base64 has 133,352
    // characters and needs three.
    const QByteArray large = QByteArray(100000, 'x') + "\xe2\x82\xac\nvless://a";
    // Trimming covers Unicode blanks as well: the no-break space in front and the line separator
    // behind are removed, and the base64 between them is decoded. A byte-order mark is no blank,
    // so it stays and makes the text count as not base64.
    const QByteArray cases[] = {
        "aGVsbG8=",
        " \r\naGVsbG8=\n\t",
        "\xc2\xa0" "aGVsbG8=\xe2\x80\xa8",
        "\xef\xbb\xbf" "aGVsbG8=",
        "aGVsbG8",
        "  vless://x#y \n",
        "/w==",
        large.toBase64(),
        "\n" + large.toBase64() + "\n",
        large,
        {},
    };
    for (const QByteArray& bytes : cases) {
        const QString path = fileHolding(dir, bytes);
        // The strict decoder keeps a leading byte-order mark (QString::fromUtf8 drops it).
        EXPECT_EQ(readProfileTextDecoded(path), safeDecodeBase64(decodeUtf8Strict(bytes).value_or(QString()).trimmed()))
            << bytes.left(40).toStdString();
    }
    EXPECT_FALSE(readProfileTextDecoded(fileHolding(dir, "aGVs\xff")));
}

// The pattern the name was once read with, for comparison: it backtracks, so it is quadratic on hostile input.
QString filenameByPattern(const QString& text) {
    // The charset and language part with its two quotes is optional, and the name then runs to the
    // next semicolon. For "filename*=a'b'" that part would leave no name, so the pattern steps
    // back and takes "a'b'" whole.
    static const QRegularExpression extended(QStringLiteral(R"(filename\*\s*=\s*(?:[^']*'[^']*')?([^;]+))"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Matches just the lower-case name with a quote right after the equals sign, which is why
    // other spellings have a table of their own further down.
    static const QRegularExpression quoted(QStringLiteral(R"re(filename="([^"]*)")re"));
    if (const auto match = extended.match(text); match.hasMatch()) {
        const QString name = match.captured(1).trimmed();
        // An empty name, or one with broken escapes, does not end the search: the quoted form is
        // tried next.
        if (!name.isEmpty())
            if (auto decoded = percentDecodeStrict(name))
                return *decoded;
    }
    if (const auto match = quoted.match(text); match.hasMatch())
        return match.captured(1);
    return {};
}

TEST(ProfileHeadersTest, FileNamesReadInOnePassAsThePatternReadThem) {
    // Chiefly edge cases of the quotes and of empty names. In "it's 'here'x;y" the first two
    // quotes close the optional part, which leaves "here'x". In "filename*=;filename*=x.txt" the
    // first has no name, so the second one counts.
    const char* const sameAsThePattern[] = {
        "attachment; filename*=UTF-8''My%20VPN.yaml",
        "attachment; filename=\"list.txt\"",
        "attachment; FILENAME*=utf-8''%E2%9C%93.txt",
        "attachment; filename*=UTF-8''bad%zz.txt; filename=\"fallback.txt\"",
        "attachment; filename*=UTF-8''bad%E2%9C.txt",
        "attachment; filename*=  UTF-8''a%20b ; x=1",
        "attachment; filename*=   ; filename=\"q\"",
        "attachment; filename*=;filename*=x.txt",
        "attachment; filename*=''",
        "attachment; filename*='';",
        "attachment; filename*=a'b'",
        "attachment; filename*=a'b';c",
        "attachment; filename*=it's 'here'x;y",
        "attachment; filename*=  'x",
        "attachment; filename *=x; filename*  =  y.txt",
        "attachment; filename=\"a;b\"; filename*=",
        "attachment; filename=\"open",
        "attachment; filename=\"a\" filename=\"b\"",
        "attachment; filename=\"\"",
        "inline",
        "",
    };
    for (const char* text : sameAsThePattern) {
        const QString header = QString::fromUtf8(text);
        EXPECT_EQ(ProfileParser::filenameFromContentDisposition(header), filenameByPattern(header)) << text;
    }

    // The token form and any case, which the pattern missed.
    const std::vector<std::pair<const char*, const char*>> tokens{
        {"attachment; filename=list.txt", "list.txt"},
        {"attachment; FILENAME=list.txt", "list.txt"},
        {"attachment; FileName = list.txt ; size=3", "list.txt"},
        {"attachment; FILENAME=\"Quoted.yaml\"", "Quoted.yaml"},
        {"attachment; filename=", ""},
        {"attachment; filename=;", ""},
        {"attachment; filename*=UTF-8''%E2%9C.txt; filename=fallback.txt", "fallback.txt"},
    };
    for (const auto& [text, expected] : tokens)
        EXPECT_EQ(ProfileParser::filenameFromContentDisposition(QString::fromUtf8(text)), QString::fromUtf8(expected))
            << text;
}

TEST(ProfileHeadersTest, AHostileDispositionIsReadInLinearTimeAndCapped) {
    // "filename*=;" over and over made the pattern take seconds.
    QString hostile;
    // 16,000 repeats of 11 characters make 176,000, each repeat a fresh place for a match to start
    // and fail. No time is measured; slow reading would show as a long test run.
    for (int i = 0; i < 16000; ++i)
        hostile += QStringLiteral("filename*=;");
    EXPECT_EQ(ProfileParser::filenameFromContentDisposition(hostile), QString());
    // Only the start of the header is read.
    const QString late = QString(ProfileParser::maxContentDispositionLength, u' ') + QStringLiteral("filename=x.txt");
    EXPECT_EQ(ProfileParser::filenameFromContentDisposition(late), QString());
    // A header that is too long is cut, not refused: the name at the front is still found, and the
    // blanks after it are trimmed.
    EXPECT_EQ(ProfileParser::filenameFromContentDisposition(QStringLiteral("filename=x.txt") + late),
              QStringLiteral("x.txt"));
}

TEST(ProfileHeadersTest, ControlCharactersNeverReachNamesOrTitles) {
    // The control characters arrive percent-encoded, so they have to be removed after decoding; a
    // check of the raw header would not see them.
    EXPECT_EQ(ProfileParser::filenameFromContentDisposition(QStringLiteral("attachment; filename*=UTF-8''a%0Db%00c%1B.txt")),
              QStringLiteral("abc.txt"));
    EXPECT_EQ(ProfileParser::filenameFromContentDisposition(QString::fromUtf8("attachment; filename=\"a\rb\x01.txt\"")),
              QStringLiteral("ab.txt"));
    // The length of 8 is given because the literal contains a null byte, at which the bytes would
    // otherwise end. The delete character 7f is dropped along with the lower ones.
    EXPECT_EQ(ProfileParser::decodeBase64Title(QString::fromLatin1(QByteArray("My\r\x00VPN\x7f", 8).toBase64())),
              QStringLiteral("MyVPN"));
    // A lone carriage return does not end a header line: "B" still belongs to the title once the
    // control characters are gone.
    EXPECT_EQ(populate(QString::fromUtf8("#profile-title: A\rB\x07\nvless://a")), (json{{"profile-title", "AB"}}));
}

} // namespace
