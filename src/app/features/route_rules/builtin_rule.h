#pragma once

#include "core/preferences/preference_enums.h"
#include "route_rule.pb.h"

#include <optional>

class Translations;

// The rules every list carries besides the user's own; a stored rule is one of them by its name alone.
enum class BuiltinRule { bypassLan, systemDirect, blockAds, bypassRegion };

template <> struct EnumNames<BuiltinRule> {
    static constexpr std::array names{"bypassLan", "systemDirect", "blockAds", "bypassRegion"};
};

// Whether the rule is switched on when the store adds it anew.
bool builtinRuleEnabledWhenAdded(BuiltinRule value);
// "builtin:<name>"
QString builtinRuleKey(BuiltinRule value);
// The rule's content, named by its key; enabled and list_order unset.
config::Rule builtinRuleContent(BuiltinRule value);
// The built-in value a rule stands for, by its name (the legacy "builtin:appleDirect" is systemDirect).
std::optional<BuiltinRule> builtinRuleOf(const config::Rule& rule);
// The title shown for the rule.
QString present(BuiltinRule value, const Translations& t, Region region);
