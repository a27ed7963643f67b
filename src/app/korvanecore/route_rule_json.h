#pragma once

#include "route_rule.pb.h"

#include <QString>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The two JSON forms of the route-rule messages.
//
// Field-number form (rule files, share links, the rule editor): every object is keyed by field numbers written as
// decimal text, enumeration values are numbers, repeated fields are arrays. Written compactly with keys in ascending
// field-number order; fields at their default value and empty arrays are left out.
//
// Proto3 form (the "route-rule" object of the core options): the standard proto3 JSON mapping with the snake-case
// names ("list_order", "rule_set", ...) and enumeration values by name.

// Reading the field-number form is lenient about scalars and strict about shape: a key that is not a decimal
// number, or a value of the wrong JSON type, rejects the whole text; a number that names no field is ignored;
// booleans may be true/false, "true"/"false" or 1/0; numbers may be decimal strings; a negative list order is taken
// modulo 2^32; an unknown enumeration number leaves a singular field unset and reads as the first value (tls)
// inside the protocol array.
std::expected<config::RouteRule, QString> routeRuleFromFieldNumberJsonText(std::string_view text);
std::expected<config::RouteRule, QString> routeRuleFromFieldNumberJson(const nlohmann::ordered_json& object);
std::expected<config::Rule, QString> ruleFromFieldNumberJson(const nlohmann::ordered_json& object);

std::string routeRuleToFieldNumberJsonText(const config::RouteRule& routeRule);
nlohmann::ordered_json routeRuleToFieldNumberJson(const config::RouteRule& routeRule);
nlohmann::ordered_json ruleToFieldNumberJson(const config::Rule& rule);

// Any message in the proto3 JSON mapping, keys in field-number order. An empty RouteRule gives {}.
nlohmann::ordered_json toProto3Json(const google::protobuf::Message& message);
