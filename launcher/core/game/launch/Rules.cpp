/*
 * Decides whether a list of allow and disallow rules lets something through on a given system.
 * rulesAllow walks the rules from last to first and hands each to evaluate, which tests the system
 * conditions (version and processor through patternFound) and the feature conditions through the
 * caller's FeatureCheck. The first rule found to hold settles the answer. featureMatches builds
 * such a check from a configuration.
 */
#include "launcher/core/game/launch/Rules.h"

#include "common/src/utils/logging/Log.h"

#include <regex>

namespace launch {

bool patternFound(const std::string& pattern, const std::string& text) {
    try {
        // The constructor throws on a malformed pattern, so it has to stay inside the try.
        const std::regex expression(pattern, std::regex::ECMAScript);
        return std::regex_search(text, expression);
    } catch (const std::regex_error& e) {
        // Patterns come from downloaded version files; a broken one only means
        // the condition cannot hold.
        LOG_WARNING(game) << "Ignoring rule pattern '" << pattern << "': " << e.what();
        return false;
    }
}

namespace {

enum class RuleOutcome { Holds, Fails, Skipped };

RuleOutcome evaluate(const model::tarvelund_java::Rule& rule, const SystemIdentity& system,
                     const FeatureCheck& featureCheck) {
    bool holds = true;
    if (rule.os.name && *rule.os.name != system.osName) {
        holds = false;
    }
    if (rule.os.version && !patternFound(*rule.os.version, system.osVersion)) {
        holds = false;
    }
    if (rule.os.arch && !patternFound(*rule.os.arch, system.arch)) {
        holds = false;
    }
    if (!rule.features.empty()) {
        if (!featureCheck) {
            // This result wins even when a system condition has already failed; rulesAllow passes
            // over Skipped and Fails alike.
            return RuleOutcome::Skipped;
        }
        for (const auto& [name, wanted] : rule.features) {
            if (!featureCheck(name, wanted)) {
                holds = false;
            }
        }
    }
    return holds ? RuleOutcome::Holds : RuleOutcome::Fails;
}

}  // namespace

bool rulesAllow(const std::vector<model::tarvelund_java::Rule>& rules, const SystemIdentity& system,
                const FeatureCheck& featureCheck) {
    if (rules.empty()) {
        return true;
    }
    // Later rules override earlier ones. With "allow" followed by "disallow on osx", a linux
    // system fails the second rule, reaches the first and is allowed; an osx system stops at the
    // second and is refused.
    for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
        if (evaluate(*rule, system, featureCheck) == RuleOutcome::Holds) {
            return rule->action == model::tarvelund_java::RuleAction::Allow;
        }
    }
    return false;
}

FeatureCheck featureMatches(
    const model::tarvelund_java::TarvelundJavaConfiguration& configuration) {
    // Only this flag is captured, so the returned check does not depend on the configuration
    // staying alive.
    const bool hasResolution = configuration.resolution.has_value();
    return [hasResolution](const std::string& name, bool wanted) {
        if (name == "has_custom_resolution") {
            // A rule that wants false holds exactly when no resolution is set.
            return wanted == hasResolution;
        }
        return false;
    };
}

}  // namespace launch
