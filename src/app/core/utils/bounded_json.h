#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// Parses JSON from outside (files, stored texts, replies) with a limit on nesting, so a hostile text cannot
// exhaust the stack. Throws nlohmann::json::exception for text that is not JSON, std::runtime_error for one nesting deeper than
// maxDepth.
nlohmann::ordered_json parseBoundedJson(const QString& text, int maxDepth = 64);
