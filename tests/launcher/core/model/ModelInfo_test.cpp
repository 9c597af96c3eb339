/*
 * Pins the list of model names and the event name derived for each of them.
 */
#include "launcher/core/model/ModelInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ModelInfo, ListsEveryModelWithItsPageEvent) {
    model::ModelInfo info;
    const std::vector<std::string> expected = {
        "modelInfo", "downloads",        "gameVersions", "gameInstances",
        "versions",  "credits",          "constants",    "configurationData",
        "users",     "launcherSettings", "systemInfo",   "productInfo",
        "skins"};
    // The comparison includes order, so a new model must be added at the same position in both
    // lists.
    EXPECT_EQ(info.modelNames, expected);
    // Equal sizes together with the lookups below rule out extra map entries.
    ASSERT_EQ(info.modelEventMap.size(), expected.size());
    for (const std::string& name : expected) {
        EXPECT_EQ(info.modelEventMap.at(name), "coreEvent." + name);
    }
}

}  // namespace
