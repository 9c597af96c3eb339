/*
 * Reads version files and manifests from text through the reflection layer and checks both the
 * values and the errors that come out. Each test passes its text to readAs, by way of a wrapper
 * for the wanted type, and gets the filled value together with the collected errors. Reading does
 * not stop the test on bad input: problems come back as pairs of path and message. Accepted texts
 * are checked for having no errors before their values are looked at.
 */
#include "common/src/reflection/Json.h"
#include "launcher/core/controller/VersionManifest.h"
#include "launcher/core/model/RegisterModelTypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using model::tarvelund_java::GameVersion;
using model::tarvelund_java::RuleAction;
using model::tarvelund_java::VersionManifest;

template <typename T>
struct Read {
    T value;
    // In each pair, first is the path to the place in the document and second is the message.
    std::vector<reflection::ErrorContext::Error> errors;
};

// The types are registered before anything is read, because the reader depends on their
// descriptions. This happens on every call, so the tests can run alone or in any order.
template <typename T>
Read<T> readAs(const std::string& text, const std::string& source) {
    model::registerModelTypes();
    Read<T> read;
    // The source name becomes the root of the error paths: with "doc", an unknown key "extra" is
    // reported at "doc.extra".
    reflection::ErrorContext context(source);
    reflection::readJsonText(read.value, text, context);
    // Copied out because the context ends with this function.
    read.errors.assign(context.errors().begin(), context.errors().end());
    return read;
}

Read<GameVersion> readGameVersion(const std::string& text, const std::string& source) {
    return readAs<GameVersion>(text, source);
}

Read<VersionManifest> readVersionManifest(const std::string& text, const std::string& source) {
    return readAs<VersionManifest>(text, source);
}

// Covers the shapes a version file may use for the same thing, all in one text: a quoted number,
// bare strings beside objects, single values beside lists, and left out fields.
TEST(VersionFileReadingTest, ReadsTheLenientForms) {
    const auto read = readGameVersion(R"({
        "id": "1.0", "minimumLauncherVersion": "18",
        "arguments": {
            "game": ["--width", "${classpath}",
                     {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "--w"},
                     {"rules": []}],
            "jvm": [{"value": ["-a", "-b"]}]
        },
        "libraries": [{"name": "a:b:1", "natives": {"windows": "natives-windows"},
                       "downloads": {"classifiers": {"natives-windows": {"sha1": "x", "size": 3,
                                                      "url": "u", "path": "p"}}}}],
        "rules": [{"os": {"arch": "x86"}}]
    })",
                                      "v.json");
    // The message is built only when the check fails, so front() is not called on an empty list.
    ASSERT_TRUE(read.errors.empty()) << read.errors.front().first << read.errors.front().second;
    const auto& version = read.value;
    // Written as the string "18" in the text and still read as a number.
    EXPECT_EQ(version.minimumLauncherVersion, 18);
    // Two bare strings, one object with a rule and one with neither rules nor value.
    ASSERT_EQ(version.arguments.game.size(), 4u);
    // A bare string becomes an argument with one value and no rules, so later code handles one
    // form only. The "--w" below is likewise a single string turned into a list of one.
    EXPECT_EQ(version.arguments.game[0].value, std::vector<std::string>{"--width"});
    EXPECT_TRUE(version.arguments.game[0].rules.empty());
    EXPECT_EQ(version.arguments.game[2].rules.at(0).action, RuleAction::Allow);
    EXPECT_EQ(version.arguments.game[2].rules.at(0).os.name, "windows");
    EXPECT_EQ(version.arguments.game[2].value, std::vector<std::string>{"--w"});
    EXPECT_TRUE(version.arguments.game[3].value.empty());
    EXPECT_EQ(version.arguments.jvm[0].value, (std::vector<std::string>{"-a", "-b"}));
    // The downloads are optional, so their presence is asserted before they are dereferenced.
    ASSERT_TRUE(version.libraries[0].downloads);
    EXPECT_EQ(version.libraries[0].downloads->classifiers->at("natives-windows").size, 3u);
    // The text gives only classifiers; the artifact then keeps its defaults, and an empty address
    // tells that there is none.
    EXPECT_TRUE(version.libraries[0].downloads->artifact.url.empty());
    // This rule names no action, and a missing action reads as Allow.
    EXPECT_EQ(version.rules[0].action, RuleAction::Allow);
    EXPECT_EQ(version.rules[0].os.arch, "x86");
}

TEST(VersionFileReadingTest, ReportsErrorsWithTheirPaths) {
    struct Case {
        const char* text;
        const char* path;
        const char* message;
    };
    // Each text holds one mistake. List positions count from 0, as in "doc.libraries[0].name".
    // "ID" and "id" fall on the same field, so the second one is a repeated value. A wrong top
    // level has no key to add, and its path is the bare source name.
    const std::vector<Case> cases = {
        {R"({"id": "1", "extra": 1})", "doc.extra", "Unknown key"},
        {R"({"ID": "1", "id": "2"})", "doc.id", "Field has multiple values"},
        {R"({"libraries": [{"name": 5}]})", "doc.libraries[0].name", "Expected string value"},
        {R"({"rules": [{"action": "maybe"}]})", "doc.rules[0].action", "Invalid enum value"},
        {R"({"arguments": {"game": [5]}})", "doc.arguments.game[0]", "Expected object"},
        {R"({"minimumLauncherVersion": "new"})", "doc.minimumLauncherVersion", "Expected integer"},
        {R"([1])", "doc", "Expected object"},
    };
    for (const auto& c : cases) {
        const auto read = readGameVersion(c.text, "doc");
        // Exactly one error: a mistake must not bring others in its wake, and the next lines read
        // element 0.
        ASSERT_EQ(read.errors.size(), 1u) << c.text;
        EXPECT_EQ(read.errors[0].first, c.path) << c.text;
        EXPECT_EQ(read.errors[0].second, c.message) << c.text;
    }
    // For a repeated key, a trailing comma and a text that is no JSON at all, only the presence of
    // an error is checked, not its path or wording.
    EXPECT_FALSE(readGameVersion(R"({"id": "1", "id": "2"})", "doc").errors.empty());
    EXPECT_FALSE(readGameVersion(R"({"id": "1",})", "doc").errors.empty());
    EXPECT_FALSE(readGameVersion("not json", "doc").errors.empty());
}

TEST(VersionFileReadingTest, ReadsTheManifest) {
    const auto read = readVersionManifest(
        R"({"latest": {"release": "1.0"}, "versions": [{"id": "1.0", "type": "release",
            "time": "t", "releaseTime": "r", "url": "https://h/a/b.json"}]})",
        "manifest");
    ASSERT_TRUE(read.errors.empty());
    EXPECT_EQ(read.value.latest.at("release"), "1.0");
    ASSERT_EQ(read.value.versions.size(), 1u);
    EXPECT_EQ(read.value.versions[0].url, "https://h/a/b.json");
    // Unknown keys are refused in the manifest too. at(0) throws if no error was recorded, which
    // fails the test.
    EXPECT_EQ(readVersionManifest(R"({"versions": [], "more": 1})", "m").errors.at(0).second,
              "Unknown key");
}

}  // namespace
