/*
 * Checks how a chain of game versions is folded into one launch configuration. The versions are
 * applied from the base to the most derived, and each call to applyVersion overlays the result so
 * far, so the order of calls decides which value wins.
 */
#include "launcher/core/game/launch/JavaLaunchConfiguration.h"

#include <gtest/gtest.h>

namespace {

using model::tarvelund_java::ArgumentEntry;
using model::tarvelund_java::GameVersion;
using model::tarvelund_java::JavaLaunchConfiguration;
using model::tarvelund_java::Library;
using model::tarvelund_java::Rule;

// Puts the id into every list entry, so the merged lists reveal which version each entry came
// from.
GameVersion version(const std::string& id, const std::string& mainClass) {
    GameVersion v;
    v.id = id;
    v.mainClass = mainClass;
    v.arguments.game = {ArgumentEntry{{}, {}, {"--from-" + id}}};
    v.arguments.jvm = {ArgumentEntry{{}, {}, {"-Dfrom=" + id}}};
    Library library;
    library.name = "lib:" + id + ":1";
    v.libraries = {library};
    return v;
}

TEST(JavaLaunchConfigurationTest, DerivedVersionsWinAndListsMerge) {
    GameVersion top = version("C", "top.Main");
    top.type = "release";
    top.assets = "1.0";
    top.jar = "C";
    top.tarvelundArguments = "--legacy";
    top.rules = {Rule{}, Rule{}};
    GameVersion middle = version("B", "");
    middle.rules = {Rule{}};
    middle.assets = "2.0";
    GameVersion bottom = version("A", "bottom.Main");
    // An empty text counts as not stated, so "release" from C survives.
    bottom.type = "";

    JavaLaunchConfiguration merged;
    for (const GameVersion* v : {&top, &middle, &bottom}) {
        EXPECT_FALSE(merged.applyVersion(*v));
    }
    EXPECT_EQ(merged.id, "A");
    EXPECT_EQ(merged.type, "release");
    EXPECT_EQ(merged.mainClass, "bottom.Main");
    EXPECT_EQ(merged.assets, "2.0");
    EXPECT_EQ(merged.jar, "C");
    EXPECT_EQ(merged.tarvelundArguments, "--legacy");
    // Rules are replaced as a whole, not joined: C brings two, B replaces them with one, and A has
    // none and leaves that one.
    EXPECT_EQ(merged.rules.size(), 1u);
    ASSERT_EQ(merged.arguments.game.size(), 3u);
    EXPECT_EQ(merged.arguments.game[0].value[0], "--from-C");
    EXPECT_EQ(merged.arguments.game[2].value[0], "--from-A");
    ASSERT_EQ(merged.libraries.size(), 3u);
    // Libraries of a later version go in front, giving A, B, C, while arguments are appended,
    // giving C, B, A.
    EXPECT_EQ(merged.libraries[0].name, "lib:A:1");
    EXPECT_EQ(merged.libraries[2].name, "lib:C:1");
}

}  // namespace
