/*
 * Turns the routing marks of both modes into JSON text and back, in a plain document form and in a
 * file form that wraps the same document in a string literal. Writing goes from listJson through
 * modeJson to the document; reading goes through parse, readMode and readList, which throw
 * BackupFormatError at the first value of a wrong type. The file form is built on the document
 * form, so both share these checks.
 */
#include "features/app_based_routing/model/per_app_proxy_backup.h"

#include "core/utils/json_reading.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// A backup names installed packages: a few thousand at most.
constexpr qsizetype maxBackupBytes = 4 * 1024 * 1024;

Json listJson(const QStringList& names) {
    Json out = Json::array();
    for (const auto& name : names)
        out.push_back(name.toStdString());
    return out;
}

Json modeJson(const PerAppProxyBackupMode& mode) {
    // ordered_json keeps keys as inserted, so selected comes before deselected in the output.
    return Json{{"selected", listJson(mode.selected)}, {"deselected", listJson(mode.deselected)}};
}

// Only an absent key yields an empty list; {"selected": null} is present but no array, so it
// throws.
QStringList readList(const Json& mode, const char* key) {
    const auto found = mode.find(key);
    if (found == mode.end())
        return {};
    if (!found->is_array())
        throw BackupFormatError(QStringLiteral("%1 is not a list").arg(QLatin1String(key)));
    QStringList out;
    for (const auto& item : *found) {
        if (!item.is_string())
            throw BackupFormatError(QStringLiteral("%1 holds a value that is not a text").arg(QLatin1String(key)));
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

PerAppProxyBackupMode readMode(const Json& document, const char* key) {
    const auto found = document.find(key);
    if (found == document.end())
        return {};
    if (!found->is_object())
        throw BackupFormatError(QStringLiteral("%1 is not an object").arg(QLatin1String(key)));
    return {readList(*found, "selected"), readList(*found, "deselected")};
}

Json parse(QByteArrayView bytes) {
    auto json = readJsonDocument(bytes, {.maxDepth = 8, .maxBytes = maxBackupBytes});
    if (!json)
        throw BackupFormatError(json.error());
    return std::move(*json);
}

} // namespace

QString PerAppProxyBackup::toDocument() const {
    const Json document{{"include", modeJson(include)}, {"exclude", modeJson(exclude)}};
    return QString::fromStdString(document.dump(2));
}

PerAppProxyBackup PerAppProxyBackup::fromDocument(const QString& text) {
    const Json document = parse(text.toUtf8());
    if (!document.is_object())
        throw BackupFormatError(QStringLiteral("the backup is not a JSON object"));
    // Other keys are ignored, and {} gives a backup with four empty lists.
    return {readMode(document, "include"), readMode(document, "exclude")};
}

QByteArray PerAppProxyBackup::toFileBytes() const {
    return QByteArray::fromStdString(Json(toDocument().toStdString()).dump());
}

PerAppProxyBackup PerAppProxyBackup::fromFileBytes(const QByteArray& bytes) {
    const Json value = parse(bytes);
    // Only a string literal carries a document; an object or any other value saved by hand is no backup file.
    if (!value.is_string())
        throw BackupFormatError(QStringLiteral("the file does not hold a backup text"));
    // The unescaped text is parsed a second time, so the depth and size limits apply to it as well
    // as to the file.
    return fromDocument(QString::fromStdString(value.get<std::string>()));
}
