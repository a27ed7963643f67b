/*
 * Builds the override JSON stored for a profile and merges such a text into the options.
 * profileOverride combines the profile's headers with the user's settings, the user's going first,
 * and keeps only the keys listed in overrideKeys; profileOverrideHelper feeds it from the columns
 * of a companion. In the other direction applyProfileOverride decodes the text and mergeJson lays
 * it over the options in place. The small parsers at the end give none for header text they can
 * not use, so a bad header falls back instead of failing.
 */
#include "features/profile/data/profile_override.h"

#include "core/model/optional_range.h"
#include "core/utils/json_reading.h"
#include "features/profile/data/profile_data_mapper.h"

#include <stdexcept>

namespace {

// An override is a handful of option keys; anything far beyond that is not one.
constexpr qsizetype maxOverrideBytes = 1 << 20;
// Also bounds the recursion of mergeJson for an override, which goes no deeper than the decoded
// source.
constexpr int maxOverrideDepth = 64;

nlohmann::ordered_json decode(const QString& text) {
    auto read = readJsonDocument(text.toUtf8(), {.maxDepth = maxOverrideDepth, .maxBytes = maxOverrideBytes});
    if (!read)
        throw std::invalid_argument("profile override: " + read.error().toStdString());
    return std::move(*read);
}

// The text form of a header value as the rules read it: a text as it is, a list or another value as JSON.
std::optional<QString> textOf(const nlohmann::ordered_json& value) {
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // A header that came twice is a list here: ["5", "6"] turns into that JSON text, which
    // keepTopHeader then refuses as a number.
    return QString::fromStdString(value.dump());
}

// Reads and removes in one step, so the raw header text can not stay in the result under a key
// that expects another type. A null value is removed as well but gives none.
std::optional<QString> take(nlohmann::ordered_json& headers, const char* key) {
    const auto it = headers.find(key);
    if (it == headers.end())
        return std::nullopt;
    auto text = textOf(*it);
    headers.erase(it);
    return text;
}

nlohmann::ordered_json listOf(const QStringList& texts) {
    auto list = nlohmann::ordered_json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

// Only null and "" count as empty; false, 0 and an empty list are values and stay.
bool isEmptyValue(const nlohmann::ordered_json& value) {
    if (value.is_null())
        return true;
    if (value.is_string())
        return value.get_ref<const std::string&>().empty();
    return false;
}

} // namespace

const QStringList& ProfileParser::overrideKeys() {
    static const QStringList keys{
        QStringLiteral("ipv6-mode"),          QStringLiteral("connection-test-url"), QStringLiteral("ipinfo-url"),
        QStringLiteral("direct-dns-address"), QStringLiteral("remote-dns-address"),  QStringLiteral("tls-tricks"),
        QStringLiteral("chain-status"),       QStringLiteral("extra-security"),      QStringLiteral("keep-top"),
        QStringLiteral("keep-top-quick"),     QStringLiteral("keep-top-countries"),  QStringLiteral("keep-top-pinned"),
        QStringLiteral("keep-tags")};
    return keys;
}

QString ProfileParser::profileOverride(const std::optional<PopulatedHeaders>& headers,
                                       const std::optional<UserOverride>& userOverride) {
    nlohmann::ordered_json values =
        headers && headers->is_object() ? *headers : nlohmann::ordered_json::object();
    const auto fragmentHeader = take(values, "fragment");
    const auto extraSecurityHeader = take(values, "extra-security");
    const auto keepTopText = take(values, "keep-top");
    // Taken and dropped: these three keys are set from the user's settings alone, whatever a
    // header says.
    take(values, "keep-top-quick");
    take(values, "keep-top-countries");
    take(values, "keep-top-pinned");

    const UserOverride user = userOverride.value_or(UserOverride{});

    // A user's mode that does not read as one counts as not set, and the header is asked next.
    auto mode = extraSecurityMode(user.extraSecurity);
    if (!mode)
        mode = extraSecurityMode(extraSecurityHeader);
    if (mode) {
        values["chain-status"] = "extra_security";
        // The nested braces make an object with the single key "mode", not an array.
        values["extra-security"] = {{"mode", enumKey(*mode).toStdString()}};
    }

    // The user's switch turns fragmenting on without a size or sleep; in every other case the
    // header decides, and may supply both.
    if (user.enableFragment.value_or(false))
        values["tls-tricks"] = {{"enable-fragment", true}};
    else if (auto tricks = fragmentTricks(fragmentHeader))
        values["tls-tricks"] = std::move(*tricks);

    // This key is always written: the user's number as it stands, else a valid header, else the
    // default. A header of "abc" therefore ends in the default.
    if (user.keepTop)
        values["keep-top"] = *user.keepTop;
    else
        values["keep-top"] = keepTopHeader(keepTopText).value_or(defaultKeepTop);

    // Not set counts as true. A false is expressed by leaving the key out.
    if (user.keepTopQuick.value_or(true))
        values["keep-top-quick"] = true;

    // Empty lists have to be held back here, as the filter at the end would let them through.
    if (user.keepTopCountries && !user.keepTopCountries->isEmpty())
        values["keep-top-countries"] = listOf(*user.keepTopCountries);
    if (user.keepTopPinned && !user.keepTopPinned->isEmpty())
        values["keep-top-pinned"] = listOf(*user.keepTopPinned);
    if (user.keepTags && !user.keepTags->isEmpty())
        values["keep-tags"] = listOf(*user.keepTags);

    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    // Headers without a special rule were copied along and are sorted out here: "ipinfo-url"
    // passes, "profile-title" does not.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!overrideKeys().contains(QString::fromStdString(it.key())) || isEmptyValue(it.value()))
            continue;
        result[it.key()] = it.value();
    }
    return QString::fromStdString(result.dump());
}

QString ProfileParser::profileOverrideHelper(const ProfileEntriesCompanion& companion) {
    const auto utf8 = [](const std::optional<QString>& text) {
        return text ? std::optional(text->toUtf8()) : std::nullopt;
    };
    // Either column may be absent from the companion; profileOverride then works with the other
    // one and its defaults.
    const auto headers =
        companion.populatedHeaders ? decodeProfileHeaders(utf8(*companion.populatedHeaders)) : std::nullopt;
    const auto user = companion.userOverride ? decodeUserOverride(utf8(*companion.userOverride)) : std::nullopt;
    return profileOverride(headers, user);
}

nlohmann::ordered_json& ProfileParser::applyProfileOverride(nlohmann::ordered_json& options,
                                                            const QString& overrideText) {
    // Text without a brace can not hold an object, so an empty override leaves the options as they
    // are. Text with one must be valid: [{"a": 1}] gets past this line but throws below. Decoding
    // and the type check come before the merge, so a refused override has changed nothing.
    if (!overrideText.contains(QLatin1Char('{')))
        return options;
    const auto source = decode(overrideText);
    if (!source.is_object())
        throw std::invalid_argument("profile override is not a JSON object");
    return mergeJson(options, source);
}

// Objects are merged key by key, anything else is replaced whole, arrays included. Laying {"a":
// {"y": 3}, "b": [4]} over {"a": {"x": 1, "y": 2}, "b": [1, 2]} gives {"a": {"x": 1, "y": 3}, "b":
// [4]}. A null in the source overwrites too; it does not delete the key.
nlohmann::ordered_json& ProfileParser::mergeJson(nlohmann::ordered_json& target,
                                                 const nlohmann::ordered_json& source) {
    for (auto it = source.begin(); it != source.end(); ++it) {
        const auto existing = target.find(it.key());
        if (existing != target.end() && existing->is_object() && it.value().is_object())
            mergeJson(*existing, it.value());
        else
            target[it.key()] = it.value();
    }
    return target;
}

// Takes two orders: "tlshello,SIZE,SLEEP" and "SIZE,SLEEP,other". Both need at least three parts,
// though the third is not read in the second form. Unless size and sleep both parse as ranges the
// whole header is dropped, so no half-filled setting results.
std::optional<nlohmann::ordered_json> ProfileParser::fragmentTricks(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    QStringList parts = text->split(QLatin1Char(','));
    for (QString& part : parts)
        part = part.trimmed();
    if (parts.size() < 3)
        return std::nullopt;
    const bool tlsHello = parts.at(0).toLower() == QLatin1String("tlshello");
    const QString& size = tlsHello ? parts.at(1) : parts.at(0);
    const QString& sleep = tlsHello ? parts.at(2) : parts.at(1);
    if (!OptionalRange::tryParse(size) || !OptionalRange::tryParse(sleep))
        return std::nullopt;
    return nlohmann::ordered_json{
        {"enable-fragment", true}, {"fragment-size", size.toStdString()}, {"fragment-sleep", sleep.toStdString()}};
}

// Accepts a positive whole number or -1, with spaces around it: " 5 " gives 5, while "0", "-2" and
// "1.5" give none.
std::optional<std::int64_t> ProfileParser::keepTopHeader(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text->trimmed().toLongLong(&ok);
    if (!ok || !(value > 0 || value == -1))
        return std::nullopt;
    return value;
}

std::optional<ChainMode> ProfileParser::extraSecurityMode(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QString mode = text->trimmed();
    if (mode == enumKey(ChainMode::psiphon))
        return ChainMode::psiphon;
    // The plain word "warp" is accepted beside the enum's own key; both comparisons respect case.
    if (mode == enumKey(ChainMode::warp) || mode == QLatin1String("warp"))
        return ChainMode::warp;
    return std::nullopt;
}
