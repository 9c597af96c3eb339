/*
 * Feeds small JSON texts to the two manifest readers and checks either the parsed fields or that
 * nothing comes back. The readers give a result that may be empty, so a test asserts it before it
 * looks inside. The accepted texts show which defaults stand in for absent keys, and the rejected
 * ones show that a single bad entry costs the entire document. The last test puts its own callback
 * into the process-wide log to read the messages, and a guard removes it again.
 */
#include "common/src/vashel/Manifests.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "common/src/utils/logging/LogDestinations.h"

namespace {

using vashel::read_product_manifest;
using vashel::read_release_manifest;
using vashel::SourceType;

TEST(Manifests, ReadsAProductManifestInServiceOrder) {
    const auto product = read_product_manifest(R"({
        "launcher-core": [
            {"availability": {"group": 7, "progress": 150},
             "manifest": {"sha1": "ab", "size": 5000000000, "url": "http://x/m1.json"},
             "version": {"name": "2.1", "released": "2026-01-02T03:04:05Z"}},
            {"availability": {"group": 1, "progress": 0},
             "manifest": {"url": "http://x/m0.json"},
             "version": {"name": "2.0"}}
        ],
        "jre-x64": []
    })");
    ASSERT_TRUE(product);
    ASSERT_EQ(product->size(), 2u);
    const auto& releases = product->at("launcher-core");
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].availability.group, 7u);
    // A progress above 100 comes through unchanged, so the reader does not clamp it to a
    // percentage.
    EXPECT_EQ(releases[0].availability.progress, 150);
    // The size needs 64 bits: 5000000000 is beyond 4294967295 and would wrap to 705032704 in a
    // 32-bit field.
    EXPECT_EQ(releases[0].manifest.size, 5000000000ull);
    EXPECT_EQ(releases[0].version.released, "2026-01-02T03:04:05Z");
    EXPECT_EQ(releases[1].version.name, "2.0");
    // The second release gives neither sha1 nor size, and an absent size reads as 0 without an
    // error.
    EXPECT_EQ(releases[1].manifest.size, 0u);
    // A product with an empty list keeps its key. Were the key dropped, at() would throw here.
    EXPECT_TRUE(product->at("jre-x64").empty());
}

TEST(Manifests, ReadsARelease) {
    const auto release = read_release_manifest(R"({"files": {
        "bin/game": {"type": "FILE", "executable": true,
                     "downloads": {"raw": {"sha1": "aa", "size": 3, "url": "u"}}},
        "bin": {"type": "directory"},
        "current": {"type": "Link", "target": "bin/game"},
        "readme": {"downloads": {}}
    }})");
    ASSERT_TRUE(release);
    ASSERT_EQ(release->files.size(), 4u);
    // The type texts are "FILE", "directory" and "Link", so matching must ignore letter case.
    EXPECT_EQ(release->files.at("bin/game").type, SourceType::File);
    EXPECT_TRUE(release->files.at("bin/game").executable);
    EXPECT_EQ(release->files.at("bin/game").downloads.at("raw").size, 3u);
    EXPECT_EQ(release->files.at("bin").type, SourceType::Directory);
    EXPECT_EQ(release->files.at("current").target, "bin/game");
    // An entry without type and executable counts as a plain file that is not executable.
    EXPECT_EQ(release->files.at("readme").type, SourceType::File);
    EXPECT_FALSE(release->files.at("readme").executable);
}

TEST(Manifests, EmptyObjectIsAValidEmptyManifest) {
    // An object without keys is a success that holds nothing, unlike the empty text in the next
    // test, which is an error.
    EXPECT_TRUE(read_product_manifest("{}").value().empty());
    EXPECT_TRUE(read_release_manifest("{}").value().files.empty());
}

TEST(Manifests, AnyErrorRejectsTheWholeDocument) {
    struct Case {
        const char* name;
        const char* text;
    };
    // Each row has one fault. The numeric rows test the range of the field: -1 does not fit an
    // unsigned group, and 3000000000 is above 2147483647, the limit of a signed 32-bit progress.
    const Case products[] = {
        {"undeclared key", R"({"c": [{"version": {"name": "1"}, "extra": 1}]})"},
        {"same key twice", R"({"c": [], "c": []})"},
        {"keys differing in case", R"({"c": [{"version": {"name": "1", "NAME": "2"}}]})"},
        {"group out of range", R"({"c": [{"availability": {"group": -1}}]})"},
        {"progress too large", R"({"c": [{"availability": {"progress": 3000000000}}]})"},
        {"size as text", R"({"c": [{"manifest": {"size": "12"}}]})"},
        {"list expected", R"({"c": {}})"},
        {"syntax error", R"({"c": [)"},
        {"trailing comma", R"({"c": [],})"},
        {"empty text", ""},
    };
    for (const Case& c : products) {
        // All rows share one EXPECT line, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_product_manifest(c.text));
    }
    const Case releases[] = {
        {"type of no kind", R"({"files": {"a": {"type": "socket"}}})"},
        {"type not a name", R"({"files": {"a": {"type": 1}}})"},
        {"executable as text", R"({"files": {"a": {"executable": "true"}}})"},
        {"undeclared key", R"({"files": {"a": {"mode": 493}}})"},
        {"files not an object", R"({"files": []})"},
    };
    for (const Case& c : releases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_release_manifest(c.text));
    }
}

TEST(Manifests, NullEmptiesTheLinkTarget) {
    const auto release =
        read_release_manifest(R"({"files": {"l": {"type": "link", "target": null}}})");
    ASSERT_TRUE(release);
    // A null is accepted as "no value": the document still parses and the target tests as false.
    EXPECT_FALSE(release->files.at("l").target);
}

TEST(Manifests, SourceTypeNames) {
    EXPECT_EQ(vashel::toString(SourceType::Link), "Link");
    // 9 belongs to no enumerator, and the conversion must answer with a fixed text even then.
    EXPECT_EQ(vashel::toString(static_cast<SourceType>(9)), "INVALID");
    EXPECT_EQ(vashel::sourceTypeFromString("dIrEcToRy"), SourceType::Directory);
    // Letter case is ignored, but the whole name must match: "Files" is one letter too long for
    // File.
    EXPECT_FALSE(vashel::sourceTypeFromString("Files"));
}

}  // namespace

namespace {

TEST(Manifests, EachErrorIsLoggedWithItsPath) {
    std::vector<std::string> lines;
    // The callback refers to the local vector, so it must be gone before the vector is. The guard
    // is declared after the vector and is therefore destroyed first. Its pointer only has to be
    // non-null, because unique_ptr skips the deleter for null.
    logging::setupCustomLog([&lines](std::string_view line) { lines.emplace_back(line); });
    // The log stops writing into this test's lines however the test ends.
    const std::unique_ptr<void, void (*)(void*)> restoreLog(
        &lines, [](void*) { logging::setupCustomLog({}); });
    // A new log first receives what earlier tests logged before it existed.
    lines.clear();
    EXPECT_FALSE(read_product_manifest(R"({"c": [{"version": {"name": "1"}, "extra": 1}]})"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(
        lines[0].find("Error parsing manifest: ProductManifest.json[c][0].extra: Unknown key"),
        std::string::npos)
        << lines[0];
    lines.clear();
    EXPECT_FALSE(read_release_manifest(R"({"files": {"a": {"type": "socket", "executable": 1}}})"));
    // Two faults give two lines, so reading goes on after the first error. The executable error
    // comes first although type stands first in the text.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("ProductManifest.json.files[a].executable: Expected boolean value"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("ProductManifest.json.files[a].type: Invalid enum value"),
              std::string::npos)
        << lines[1];
}

}  // namespace
