/*
 * Runs the profile operations of a controller::ConfigurationStore against the process-wide
 * LauncherProfilesFile model. The fixture empties that model before each test, and the tests then
 * change it through the store and read the result back through an accessor of their own. A
 * subscription counts change notifications along the way, which lets the tests check that failing
 * calls are announced as well.
 */
#include "launcher/core/controller/ConfigurationStore.h"

#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::TarvelundJavaConfiguration;

class ConfigurationStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // The inner block ends this write before the subscription below is made, so the reset
            // is not counted and notifications starts at 0.
            ModelDataStore<LauncherProfilesFile>::Accessor access;
            access.write() = {};
        }
        subscription_ = ModelDataStore<LauncherProfilesFile>::instance().subscribe(
            [this](const LauncherProfilesFile&) { ++notifications; });
    }

    // Hands out a copy, so the accessor is gone before a caller looks at the map or calls the
    // store again.
    std::map<std::string, TarvelundJavaConfiguration> profiles() {
        ModelDataStore<LauncherProfilesFile>::Accessor access;
        return access.read().profiles;
    }

    TarvelundJavaConfiguration named(const std::string& name) {
        TarvelundJavaConfiguration configuration("custom");
        configuration.name = name;
        return configuration;
    }

    controller::ConfigurationStore store;
    int notifications = 0;

private:
    // Declared after notifications, so it is destroyed first, while the counter its callback
    // increments still exists.
    Subscription subscription_;
};

TEST_F(ConfigurationStoreTest, CreateStampsTimesAndDrawsIds) {
    const auto first = store.createConfiguration(named("A"));
    TarvelundJavaConfiguration used = named("B");
    // A given lastUsed is kept, but a given created is replaced by a fresh stamp.
    used.lastUsed = "2020-01-01T00:00:00.000Z";
    used.created = "1999-01-01T00:00:00.000Z";
    const auto second = store.createConfiguration(used);

    const std::regex id("[0-9a-f]{32}");
    const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    EXPECT_TRUE(std::regex_match(first.id, id));
    EXPECT_NE(first.id, second.id);
    ASSERT_TRUE(first.configuration.created);
    EXPECT_TRUE(std::regex_match(*first.configuration.created, time));
    // Without a lastUsed of its own, the profile gets the same stamp for both times.
    EXPECT_EQ(first.configuration.lastUsed, *first.configuration.created);
    EXPECT_EQ(second.configuration.lastUsed, "2020-01-01T00:00:00.000Z");
    EXPECT_NE(second.configuration.created, "1999-01-01T00:00:00.000Z");
    EXPECT_EQ(profiles().at(second.id).lastUsed, "2020-01-01T00:00:00.000Z");
    EXPECT_EQ(notifications, 2);
}

TEST_F(ConfigurationStoreTest, DuplicateNamesTheCopy) {
    TarvelundJavaConfiguration modded = named("Modded");
    modded.javaArgs = "-Xmx1G";
    const auto source = store.createConfiguration(modded);
    // Takes the first name a copy of "Modded" would get, so the copy below has to move on to
    // "Modded (3)".
    store.createConfiguration(named("Modded (2)"));

    const auto copy = store.duplicateConfiguration(source.id);
    ASSERT_FALSE(copy.error);
    EXPECT_EQ(copy.value->configuration.name, "Modded (3)");
    EXPECT_EQ(copy.value->configuration.javaArgs, "-Xmx1G");
    // Unlike creating, duplicating keeps the times of the source; only the id and the name are
    // new.
    EXPECT_EQ(copy.value->configuration.created, source.configuration.created);
    EXPECT_EQ(copy.value->configuration.lastUsed, source.configuration.lastUsed);
    EXPECT_NE(copy.value->id, source.id);

    std::string secondId;
    for (const auto& [id, configuration] : profiles()) {
        if (configuration.name == "Modded (2)") {
            secondId = id;
        }
    }
    // An existing suffix is not counted up: "Modded (2)" becomes "Modded (2) (2)", not "Modded
    // (4)".
    EXPECT_EQ(store.duplicateConfiguration(secondId).value->configuration.name, "Modded (2) (2)");
    EXPECT_EQ(profiles().size(), 4u);
}

TEST_F(ConfigurationStoreTest, UpdateReplacesEverythingAndDeleteRemoves) {
    const auto created = store.createConfiguration(named("A"));
    TarvelundJavaConfiguration replacement = named("Z");
    ASSERT_FALSE(store.updateConfiguration(created.id, replacement).error);
    EXPECT_EQ(profiles().at(created.id).name, "Z");
    // The replacement had no created time, and the old one is not merged in.
    EXPECT_FALSE(profiles().at(created.id).created);

    EXPECT_FALSE(store.deleteConfiguration(created.id).error);
    EXPECT_TRUE(profiles().empty());
}

TEST_F(ConfigurationStoreTest, UnknownIdsFailAndStillNotify) {
    const int before = notifications;
    const auto duplicated = store.duplicateConfiguration("nope");
    const auto deleted = store.deleteConfiguration("nope");
    const auto updated = store.updateConfiguration("nope", named("x"));
    for (const auto* text : {&duplicated.errorText, &deleted.errorText, &updated.errorText}) {
        EXPECT_EQ(*text, "No such configuration: nope");
    }
    EXPECT_TRUE(duplicated.error && deleted.error && updated.error);
    // Each of the three failing calls notifies once, although no profile changed.
    EXPECT_EQ(notifications, before + 3);
    EXPECT_TRUE(profiles().empty());
}

}  // namespace
