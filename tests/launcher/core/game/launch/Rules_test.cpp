/*
 * Checks how a list of allow and disallow rules is reduced to one answer for a given system, and
 * the two helpers behind its conditions. rulesAllow lets later rules override earlier ones,
 * patternFound does the regex search, and featureMatches builds a check for feature conditions out
 * of a configuration. The systems are fixed values, so the results don't depend on the host.
 */
#include "launcher/core/game/launch/Rules.h"

#include <gtest/gtest.h>

namespace {

using model::tarvelund_java::Rule;
using model::tarvelund_java::RuleAction;

const launch::SystemIdentity windows64{"windows", "10.0", "x86_64"};
const launch::SystemIdentity windows32{"windows", "6.1", "x86"};
const launch::SystemIdentity linux64{"linux", "6.1", "x86_64"};

// A part left out stays unset and restricts nothing, so rule(RuleAction::Allow) holds on every
// system.
Rule rule(RuleAction action, std::optional<std::string> name = {},
          std::optional<std::string> version = {}, std::optional<std::string> arch = {}) {
    Rule r;
    r.action = action;
    r.os.name = std::move(name);
    r.os.version = std::move(version);
    r.os.arch = std::move(arch);
    return r;
}

TEST(RulesTest, LastRuleThatHoldsDecides) {
    struct Case {
        const char* what;
        std::vector<Rule> rules;
        launch::SystemIdentity system;
        bool allowed;
    };
    // An empty list allows, but a list in which no rule holds refuses. For allow followed by
    // disallow "windows" on windows64, both rules hold and the second turns true into false; with
    // disallow "osx" first, that rule doesn't hold and the later allow decides.
    const std::vector<Case> cases = {
        {"no rules", {}, windows64, true},
        {"allow then disallow windows",
         {rule(RuleAction::Allow), rule(RuleAction::Disallow, "windows")},
         windows64,
         false},
        {"disallow other os then allow",
         {rule(RuleAction::Disallow, "osx"), rule(RuleAction::Allow)},
         windows64,
         true},
        {"single allow for other os", {rule(RuleAction::Allow, "osx")}, windows64, false},
        {"os name is case sensitive", {rule(RuleAction::Allow, "Windows")}, windows64, false},
        {"only disallow rules", {rule(RuleAction::Disallow, "osx")}, windows64, false},
        {"x86 pattern matches x86_64", {rule(RuleAction::Allow, {}, {}, "x86")}, windows64, true},
        {"x86_64 pattern does not match x86",
         {rule(RuleAction::Allow, {}, {}, "x86_64")},
         windows32,
         false},
        {"version pattern searched", {rule(RuleAction::Allow, {}, "^10\\.")}, windows64, true},
        {"version pattern not found", {rule(RuleAction::Allow, {}, "^10\\.")}, windows32, false},
        {"broken pattern does not hold",
         {rule(RuleAction::Allow), rule(RuleAction::Disallow, {}, "([")},
         windows64,
         true},
        {"linux rules on linux",
         {rule(RuleAction::Allow), rule(RuleAction::Disallow, "linux")},
         linux64,
         false},
        {"windows-only rule on linux", {rule(RuleAction::Allow, "windows")}, linux64, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launch::rulesAllow(c.rules, c.system), c.allowed) << c.what;
    }
}

TEST(RulesTest, FeatureRulesSkippedWithoutCheck) {
    Rule featureRule = rule(RuleAction::Disallow);
    featureRule.features["has_custom_resolution"] = true;
    // No feature check is passed, so the second rule is skipped. Had it counted, it would hold as
    // the last rule and the answer would be false.
    EXPECT_TRUE(launch::rulesAllow({rule(RuleAction::Allow), featureRule}, windows64));
    // The only rule skipped: nothing holds.
    Rule allowFeature = rule(RuleAction::Allow);
    allowFeature.features["is_demo_user"] = true;
    EXPECT_FALSE(launch::rulesAllow({allowFeature}, windows64));
}

// The returned check compares the wanted value with whether a resolution is set. An unknown
// feature is false for both wanted values, so a rule naming one can't hold either way.
TEST(RulesTest, FeatureMatchesOnlyKnowsCustomResolution) {
    model::tarvelund_java::TarvelundJavaConfiguration withResolution;
    withResolution.resolution = model::tarvelund_java::Resolution{{}, 800, 600};
    const model::tarvelund_java::TarvelundJavaConfiguration without;

    EXPECT_TRUE(launch::featureMatches(withResolution)("has_custom_resolution", true));
    EXPECT_FALSE(launch::featureMatches(withResolution)("has_custom_resolution", false));
    EXPECT_TRUE(launch::featureMatches(without)("has_custom_resolution", false));
    EXPECT_FALSE(launch::featureMatches(without)("has_custom_resolution", true));
    EXPECT_FALSE(launch::featureMatches(withResolution)("is_demo_user", true));
    EXPECT_FALSE(launch::featureMatches(withResolution)("is_demo_user", false));
}

// The pattern may match in the middle of the text unless it is anchored. "*" alone is not a valid
// regex and counts as not found instead of throwing.
TEST(RulesTest, PatternFoundSearchesAnywhere) {
    EXPECT_TRUE(launch::patternFound("86", "x86_64"));
    EXPECT_FALSE(launch::patternFound("^86", "x86_64"));
    EXPECT_FALSE(launch::patternFound("*", "x86"));
}

}  // namespace
