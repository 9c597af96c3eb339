/*
 * Checks how the JSON description of a game version becomes a tj::GameVersion and how it is
 * written back. Every test first registers the model types, so that it can also run alone. Reading
 * goes through readText(), which returns the object and collects complaints, each with the path of
 * the member concerned, in errors. Writing is checked by comparing writeText() with
 * canonicalText() of the expected JSON, so the layout of the expected text does not matter.
 */
#include "launcher/core/model/VersionFile.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "tests/launcher/core/model/JsonTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace model_test;
namespace tj = model::tarvelund_java;

const std::vector<std::string> widthOnly = {"--width"};

TEST(VersionFile, RealisticFileRoundTrips) {
    model::registerModelTypes();
    const std::string text = readFixture("version_1.15.2.json");
    JsonErrors errors;
    auto version = readText<tj::GameVersion>(text, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(version.libraries.size(), 2u);
    // Reading leaves the placeholder ${arch} in the text as it stands; nothing is substituted at
    // this stage.
    EXPECT_EQ(version.libraries[1].natives.at("windows"), "natives-windows-${arch}");
    EXPECT_EQ(version.libraries[1].rules[1].action, tj::RuleAction::Disallow);
    EXPECT_EQ(version.assetIndex->totalSize, 229012346u);
    EXPECT_EQ(version.assetIndex->id, "1.15");
    EXPECT_EQ(version.logging->at("client").file->id, "client-1.12.xml");
    // Comparing the whole text catches members that the single checks above do not name: one lost
    // in reading or added in writing makes the two differ.
    EXPECT_EQ(writeText(version), canonicalText(text));
}

TEST(VersionFile, BareStringsAndSingleValuesReadAsArgumentLists) {
    model::registerModelTypes();
    JsonErrors errors;
    auto version = readText<tj::GameVersion>(R"({"arguments": {
        "game": ["--width", "${classpath}",
                 {"rules": [{"action": "allow", "features": {"is_demo_user": true}}],
                  "value": "--width"},
                 {"rules": [{"os": {"name": "windows"}}]}],
        "jvm": [{"value": ["-Xss1M"]}]}})",
                                             errors);
    EXPECT_TRUE(errors.empty());
    const auto& game = version.arguments.game;
    // An assertion, because the lines below index up to game[3].
    ASSERT_EQ(game.size(), 4u);
    EXPECT_TRUE(game[0].rules.empty());
    EXPECT_EQ(game[0].value, widthOnly);
    EXPECT_EQ(game[1].value, std::vector<std::string>{"${classpath}"});
    ASSERT_EQ(game[2].rules.size(), 1u);
    EXPECT_EQ(game[2].rules[0].action, tj::RuleAction::Allow);
    EXPECT_EQ(game[2].rules[0].features.at("is_demo_user"), true);
    EXPECT_EQ(game[2].value, widthOnly);
    EXPECT_EQ(game[3].rules[0].action, tj::RuleAction::Allow) << "a rule without action allows";
    EXPECT_TRUE(game[3].value.empty());
    EXPECT_EQ(version.arguments.jvm[0].value, std::vector<std::string>{"-Xss1M"});

    // Written back, every entry is an object with both lists.
    EXPECT_EQ(writeText(game[0]), canonicalText(R"({"rules": [], "value": ["--width"]})"));

    // A bare string is accepted as an entry but a bare number is not. The returned object is
    // ignored here; errors was empty until this call, so the complaint found must come from it.
    readText<tj::GameVersion>(R"({"arguments": {"game": [4]}})", errors);
    EXPECT_TRUE(hasError(errors, ".arguments.game[0]", "Expected object"));
}

TEST(VersionFile, MinimumLauncherVersionMayBeText) {
    model::registerModelTypes();
    struct Case {
        const char* json;
        int expected;
        const char* error;
    };
    // Text is read like a number with leading blanks skipped and trailing text ignored, so "  -3
    // beta" gives -3. Text without a leading number, or with one beyond the range of int such as
    // 99999999999, leaves 0 and an error.
    const Case cases[] = {
        {"18", 18, nullptr},
        {"\"18\"", 18, nullptr},
        {"\"  -3 beta\"", -3, nullptr},
        {"\"beta\"", 0, "Expected integer"},
        {"\"99999999999\"", 0, "Value out of range"},
    };
    for (const Case& c : cases) {
        JsonErrors errors;
        // c.json is pasted in as it is, so the cases that carry their own quotes become JSON
        // strings and the plain 18 stays a number.
        auto version = readText<tj::GameVersion>(
            std::string(R"({"minimumLauncherVersion": )") + c.json + "}", errors);
        EXPECT_EQ(version.minimumLauncherVersion, c.expected) << c.json;
        if (c.error) {
            EXPECT_TRUE(hasError(errors, ".minimumLauncherVersion", c.error)) << c.json;
        } else {
            EXPECT_TRUE(errors.empty()) << c.json;
        }
    }
}

// The text number and the bare string both depend on special reading rules, so they show whether a
// second registration disturbs those rules.
TEST(VersionFile, RegisteringTwiceReadsAlike) {
    model::registerModelTypes();
    model::registerModelTypes();
    JsonErrors errors;
    auto version = readText<tj::GameVersion>(
        R"({"minimumLauncherVersion": "18", "arguments": {"game": [{"value": "--width"}]}})",
        errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(version.minimumLauncherVersion, 18);
    EXPECT_EQ(version.arguments.game.at(0).value, widthOnly);
}

TEST(VersionFile, AbsentPartsKeepTheirDefaults) {
    model::registerModelTypes();
    JsonErrors errors;
    auto version = readText<tj::GameVersion>(
        R"({"id": "old", "tarvelundArguments": "${auth_player_name} ${auth_session}",
            "libraries": [{"name": "a:b:1"}, {"name": "c:d:2", "downloads": {}}]})",
        errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(version.arguments.game.empty());
    EXPECT_TRUE(version.arguments.jvm.empty());
    EXPECT_EQ(version.tarvelundArguments, "${auth_player_name} ${auth_session}");
    // A missing "downloads" stays unset, while an empty object creates the member with default
    // contents. Code that reads the model can tell the two apart.
    EXPECT_FALSE(version.libraries[0].downloads);
    ASSERT_TRUE(version.libraries[1].downloads);
    EXPECT_EQ(version.libraries[1].downloads->artifact.url, "");
    EXPECT_EQ(version.libraries[1].downloads->artifact.size, 0u);

    // Empty lists, empty strings and zeros are written out, whereas assetIndex, logging and
    // tarvelundArguments do not appear at all when nothing was set.
    EXPECT_EQ(writeText(tj::GameVersion()), canonicalText(R"({
        "arguments": {"game": [], "jvm": []}, "id": "", "libraries": [], "mainClass": "",
        "minimumLauncherVersion": 0, "releaseTime": "", "rules": [], "time": "", "type": ""})"));
}

// The classifier is working data of the running program: it follows the object when copied, but
// must not reach the file.
TEST(VersionFile, LibraryResolvedClassifierStaysOutOfJson) {
    model::registerModelTypes();
    tj::Library library;
    library.name = "a:b:1";
    library.nativesClassifier = "natives-windows-32";
    tj::Library copy = library;
    EXPECT_EQ(copy.nativesClassifier, "natives-windows-32");
    EXPECT_EQ(writeText(library), canonicalText(R"({"name": "a:b:1", "rules": []})"));
}

}  // namespace
