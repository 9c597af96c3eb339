/*
 * Checks reading of the older profiles file layout through its own set of records. A small header
 * record is read first to learn the profilesFormat, then the full legacy record reads the same
 * text. The cases also show that keys of the newer layout are reported by the old records and that
 * a missing version means the current layout.
 */
#include "launcher/core/model/LegacyProfilesFile.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "tests/launcher/core/model/JsonTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace model_test;
namespace tj = model::tarvelund_java;

TEST(LegacyProfilesFile, OldLayoutReadsIntoItsOwnRecords) {
    model::registerModelTypes();
    const std::string text = readFixture("launcher_profiles_format1.json");
    JsonErrors errors;
    // Reading the header from a full file is expected to produce errors. The caller must accept
    // unknown keys here and still treat errors of other kinds as failures.
    auto header = readText<tj::LegacyProfilesFileHeader>(text, errors);
    EXPECT_EQ(header.launcherVersion.profilesFormat, 1);
    EXPECT_TRUE(onlyUnknownKeys(errors)) << "the probe meets every other key as unknown";

    auto old = readText<tj::LegacyProfilesFile>(text, errors);
    // The full legacy record knows every key in the fixture, so this read of the same text leaves
    // no errors, and the list no longer holds those of the probe.
    EXPECT_TRUE(errors.empty());
    const auto& profile = old.profiles.at("Modded");
    EXPECT_EQ(profile.allowedReleaseTypes, (std::vector<std::string>{"snapshot", "release"}));
    EXPECT_EQ(profile.useFennowCrashService, false);
    EXPECT_EQ(profile.resolution->width, 854u);
    EXPECT_EQ(profile.javaArgs, "-Xmx2G");
    // The optional version id has no value for this profile and stays unset.
    EXPECT_FALSE(profile.lastVersionId);
    const auto& entry = old.authenticationDatabase.at("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    EXPECT_EQ(entry.userid, "5b2f0c8e1d7a4f3e9c6b8a7d5e4f3a2b");
    EXPECT_EQ(entry.uuid, "0f1e-2d3c");
    EXPECT_EQ(old.selectedProfile, "Modded");

    // Keys of the current layout are unknown to the old records.
    readText<tj::LegacyProfilesFile>(R"({"profiles": {"p": {"type": "custom", "icon": "x"}}})",
                                     errors);
    // Map entries appear in error paths as the key in brackets, followed by the member name.
    EXPECT_TRUE(hasError(errors, ".profiles[p].type", "Unknown key"));
    EXPECT_TRUE(hasError(errors, ".profiles[p].icon", "Unknown key"));

    // The default of 2 decides the outcome when launcherVersion is absent, so a file without it is
    // not taken for format 1.
    auto current = readText<tj::LegacyProfilesFileHeader>(R"({"clientToken": "x"})", errors);
    EXPECT_EQ(current.launcherVersion.profilesFormat, 2) << "no launcherVersion: current layout";
}

}  // namespace
