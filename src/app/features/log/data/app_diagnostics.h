#pragma once

#include "core/preferences/key_value_store.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

// One part of the client's state snapshot.
struct DiagnosticsSection {
    QString name;
    std::function<QCoro::Task<nlohmann::ordered_json>(platform::Ref)> collect;
};

// A section that takes longer than this is written as {"error": ...}.
inline constexpr std::chrono::seconds kDiagnosticsSectionLimit{5};
// What the sections give the core to answer.
inline constexpr std::chrono::seconds kDiagnosticsCoreCallLimit{3};

using DiagnosticsSections = std::shared_ptr<const std::vector<DiagnosticsSection>>;

// app, system, connection, profiles, core, proxies, network, settings.
DiagnosticsSections appDiagnosticsSections();

// The sections of the snapshot; tests replace the ones that need a running core or a database.
extern const platform::Provider<DiagnosticsSections> diagnosticsSectionsProvider;

// The snapshot: "collectedAt", then each section in turn under its own time limit; a section that fails or runs
// out of time is {"error": <its error>}, the others are still collected.
QCoro::Task<nlohmann::ordered_json> collectAppDiagnostics(platform::Ref ref);

// Every stored preference by key in ascending order, with secrets, licences, tokens and the per-app lists
// reduced to whether (or how many) they are set, and long texts cut.
nlohmann::ordered_json maskedSettings(const KeyValueStore& store);

// Whether a preference key names something private.
bool isSensitiveSettingKey(const QString& key);
