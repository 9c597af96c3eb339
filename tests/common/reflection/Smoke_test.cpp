/*
 * Takes a derived record with defaults, containers and an optional through JSON text and back, as
 * one quick check that the parts work together.
 */
#include "common/src/reflection/Reflection.h"

#include <gtest/gtest.h>

namespace smoke {

// ByLastPlayed has the value 0, so the default ByName in Profile differs from a zeroed member.
REFLECT_ENUM(SortMode, ByLastPlayed, ByName = 1);

struct Resolution : reflection::ReflectedStruct {
    REFLECT_RECORD(Resolution);
    REFLECT_FIELD(std::int32_t, width){854};
    REFLECT_FIELD(std::int32_t, height){480};
};

struct Profile : reflection::ReflectedStruct {
    REFLECT_RECORD(Profile);
    REFLECT_FIELD(std::string, name) = "Latest";
    REFLECT_FIELD(SortMode, sortMode){SortMode::ByName};
    REFLECT_FIELD(std::optional<Resolution>, resolution);
    REFLECT_FIELD(std::vector<std::string>, tags);
    REFLECT_FIELD(std::map<std::string, Resolution>, windows);
    REFLECT_FIELD_KEY("os.version", std::string, osVersion);
};

// Adds one field to an inherited set, so the round trip has to cover tags and windows from the
// base as well.
struct JavaProfile : Profile {
    REFLECT_RECORD(JavaProfile, Profile);
    REFLECT_FIELD(bool, javaOnly){};
};

}  // namespace smoke

TEST(Smoke, RoundTrip) {
    smoke::JavaProfile profile;
    profile.tags = {"a", "b"};
    profile.resolution.emplace();
    // The map creates the entry with its defaults, 854 by 480, and then the width becomes 3.
    // Reading back 3 therefore shows that the value travelled through the text.
    profile.windows["x"].width = 3;
    const std::string text = reflection::writeJsonText(reflection::toJson(profile));
    std::cout << text << "\n";
    reflection::ErrorContext context;
    smoke::JavaProfile back;
    reflection::readJsonText(back, text, context);
    EXPECT_FALSE(context.hasErrors());
    EXPECT_EQ(back.tags.size(), 2u);
    EXPECT_EQ(back.windows["x"].width, 3);
}
