#pragma once
// Evaluation of a version file's rules (operating system, processor, features)
// against a system. Pure functions; any thread.

#include "launcher/core/game/launch/SystemIdentity.h"
#include "launcher/core/model/JavaConfiguration.h"
#include "launcher/core/model/VersionFile.h"

#include <functional>
#include <string>
#include <vector>

namespace launch {

// (feature name, wanted value) -> whether the condition holds.
using FeatureCheck = std::function<bool(const std::string&, bool)>;

// Whether the ECMAScript regular expression matches somewhere in the text. A
// pattern that does not compile matches nothing.
bool patternFound(const std::string& pattern, const std::string& text);

// The last rule that holds decides; none holding disallows; no rules allow.
// Without a feature check, rules naming features are skipped.
bool rulesAllow(const std::vector<model::tarvelund_java::Rule>& rules, const SystemIdentity& system,
                const FeatureCheck& featureCheck = nullptr);

// The check for argument entries: only "has_custom_resolution" can hold.
FeatureCheck featureMatches(const model::tarvelund_java::TarvelundJavaConfiguration& configuration);

}  // namespace launch
