/*
 * Builds the converter sets that carry option values to and from their stored text or number.
 * Ranges, durations and records change type, so they have mapFrom and mapTo but no validator.
 * Ports and plain texts are stored as they are, so they leave both maps empty and only judge the
 * value.
 */
#include "features/settings/data/option_converters.h"

#include "core/utils/json_converters.h"
#include "core/utils/validators.h"
#include "singbox/model/singbox_warp_tuning.h"

PreferenceConverters<OptionalRange, QString> rangeConverters(bool allowEmpty) {
    return {
        .mapFrom = [allowEmpty](const QString& text) { return OptionalRange::parse(text, allowEmpty); },
        .mapTo = [](const OptionalRange& range) { return range.format(); },
        .validator = {},
        .typeName = QStringLiteral("OptionalRange"),
    };
}

PreferenceConverters<std::chrono::microseconds, qint64> secondsConverters() {
    return {
        .mapFrom = [](const qint64& seconds) { return IntervalInSecondsConverter::fromJson(seconds); },
        .mapTo = [](const std::chrono::microseconds& d) { return IntervalInSecondsConverter::toJson(d); },
        .validator = {},
        .typeName = QStringLiteral("Duration"),
    };
}

PreferenceConverters<qint64, qint64> portConverters() {
    // isPort judges text, so the number is written out first: 0 and 65536 are refused, 65535
    // passes.
    return {
        .mapFrom = {},
        .mapTo = {},
        .validator = [](const qint64& port) -> std::optional<bool> { return isPort(QString::number(port)); },
        .typeName = QStringLiteral("int"),
    };
}

PreferenceConverters<QString, QString> nonBlankConverters(bool url) {
    return {
        .mapFrom = {},
        .mapTo = {},
        .validator = [url](const QString& text) -> std::optional<bool> {
            // Blank text is refused whether or not a URL is wanted. Trimming serves this test
            // alone; isUrl gets the text as it was given.
            if (text.trimmed().isEmpty())
                return false;
            return !url || isUrl(text);
        },
        .typeName = QStringLiteral("String"),
    };
}

template <typename R> PreferenceConverters<R, QString> jsonRecordConverters(const QString& typeName) {
    return {
        .mapFrom = [](const QString& text) -> R {
            if (text.isEmpty())
                return R{};
            try {
                const QByteArray bytes = text.toUtf8();
                // With exceptions switched off, malformed text yields a discarded value, which is
                // not an object. It therefore takes the same way out as valid JSON of another
                // kind, such as [] or 12. The catch below is for what fromJson throws.
                const auto json = OrderedJson::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
                if (!json.is_object())
                    return R{};
                return R::fromJson(json);
            } catch (const std::exception&) {
                return R{};
            }
        },
        .mapTo = [](const R& record) { return QString::fromStdString(record.toJson().dump()); },
        .validator = {},
        .typeName = typeName,
    };
}

// The template's body is visible only in this source file, so each record type used elsewhere
// needs its instantiation here, or the program does not link.
template PreferenceConverters<SingboxWarpScannerOption, QString> jsonRecordConverters(const QString&);
template PreferenceConverters<SingboxWarpMasqueOption, QString> jsonRecordConverters(const QString&);
template PreferenceConverters<SingboxWarpAwgOption, QString> jsonRecordConverters(const QString&);
