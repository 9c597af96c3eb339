/*
 * Checks how the skin manager numbers custom skins, keeps them in launcher_skins.json and loads
 * them again. A test builds a manager with makeManager(), changes it, then looks at the data store
 * through skins() or at the file itself. With the default save delay of a minute, a change reaches
 * the file when manager.reset() tears the manager down, and another makeManager() over the same
 * folder then acts as a restart. The last test shortens the delay instead, to see the write happen
 * while the manager is still alive.
 */
#include "tests/launcher/core/controller/skins/SkinFixture.h"

#include <chrono>
#include <thread>

namespace skins_test {
namespace {

using model::tarvelund_java::Skin;

// Leaves id, name and both timestamps unset, so adding the result makes the manager pick the id
// and the times.
Skin newSkin(const std::string& image, bool slim = false) {
    Skin skin;
    skin.skinImage = image;
    skin.slim = slim;
    return skin;
}

TEST_F(SkinTest, AFirstStartHasTheDefaultsOnlyAndWritesNoFile) {
    makeManager();
    const auto value = skins();
    EXPECT_TRUE(value.customSkins.empty());
    ASSERT_EQ(value.defaultSkins.size(), 2u);
    EXPECT_EQ(value.defaultSkins.at("corin").name, "Corin");
    EXPECT_FALSE(value.defaultSkins.at("corin").slim);
    EXPECT_TRUE(value.defaultSkins.at("mira").slim);
    EXPECT_EQ(value.defaultSkins.at("mira").created, "2019-06-11T12:02:42.357Z");
    // Teardown writes pending changes, so a missing file afterwards shows that loading the
    // defaults doesn't count as a change.
    manager.reset();
    EXPECT_FALSE(std::filesystem::exists(skinsFile()));
}

TEST_F(SkinTest, NewSkinsGetCountedIdsAndTheFileHoldsExactlyTheCustomSkins) {
    makeManager();
    auto first = manager->addCustomSkin(newSkin("data:image/png;base64,AAAA"));
    auto second = manager->addCustomSkin(newSkin("data:image/png;base64,BBBB", true));
    ASSERT_FALSE(first.failed());
    EXPECT_EQ(first.value()->id, "skin_1");
    EXPECT_EQ(second.value()->id, "skin_2");
    EXPECT_EQ(first.value()->created, first.value()->updated);
    // The time differs on each run, so only its length is compared: 24 characters, down to
    // milliseconds and the final Z.
    EXPECT_EQ(first.value()->created.size(), std::string("2020-04-17T10:22:33.123Z").size());

    // Saved at teardown, well before the delay ends.
    manager.reset();
    const std::string created1 = first.value()->created;
    const std::string created2 = second.value()->created;
    // The whole text is compared, so tabs, key order and the missing final newline all matter. An
    // unset name is left out, and the default skins don't appear at all.
    EXPECT_EQ(readFile(skinsFile()),
              "{\n\t\"skin_1\" : \n\t{\n\t\t\"created\" : \"" + created1 +
                  "\",\n\t\t\"id\" : \"skin_1\",\n\t\t\"skinImage\" : "
                  "\"data:image/png;base64,AAAA\",\n\t\t\"slim\" : false,\n\t\t\"updated\" : \"" +
                  created1 + "\"\n\t},\n\t\"skin_2\" : \n\t{\n\t\t\"created\" : \"" + created2 +
                  "\",\n\t\t\"id\" : \"skin_2\",\n\t\t\"skinImage\" : "
                  "\"data:image/png;base64,BBBB\",\n\t\t\"slim\" : true,\n\t\t\"updated\" : \"" +
                  created2 + "\"\n\t}\n}");

    // After a restart the counter starts again but skips the stored ids.
    makeManager();
    EXPECT_EQ(skins().customSkins.size(), 2u);
    // skin_1 and skin_2 were loaded from the file, so the new counter passes over both and settles
    // on skin_3.
    EXPECT_EQ(manager->addCustomSkin(newSkin("data:image/png;base64,CCCC")).value()->id, "skin_3");
}

TEST_F(SkinTest, StoringAgainUnderAnIdReplacesTheSkinAndKeepsItsCreationTime) {
    makeManager();
    Skin skin = newSkin("data:image/png;base64,AAAA");
    // An id given by the caller is used as it is, so the second add lands on the same map entry
    // instead of making a new one.
    skin.id = "mine";
    skin.created = "2001-01-01T00:00:00.000Z";
    skin.name = "First";
    manager->addCustomSkin(skin);
    skin.name = "Second";
    auto stored = manager->addCustomSkin(skin);
    EXPECT_EQ(stored.value()->created, "2001-01-01T00:00:00.000Z");
    EXPECT_NE(stored.value()->updated, "2001-01-01T00:00:00.000Z");
    const auto value = skins();
    ASSERT_EQ(value.customSkins.size(), 1u);
    EXPECT_EQ(value.customSkins.at("mine").name, "Second");
}

TEST_F(SkinTest, DeletingTheLastSkinLeavesNullAndAnUnknownIdFails) {
    makeManager();
    auto added = manager->addCustomSkin(newSkin("data:image/png;base64,AAAA"));
    EXPECT_FALSE(manager->deleteCustomSkin(added.value()->id).failed());
    auto missing = manager->deleteCustomSkin("nope");
    ASSERT_TRUE(missing.failed());
    EXPECT_EQ(*missing.error(), "Can't delete custom skin 'nope', it doesn't exist");
    manager.reset();
    // Deleting is a change too, so teardown saves it, and an empty set of skins is written as null
    // rather than as an empty object.
    EXPECT_EQ(readFile(skinsFile()), "null");
}

TEST_F(SkinTest, TheFileIsReadTolerantlyOfNewKeysAndNull) {
    writeFile(skinsFile(), "null");
    makeManager();
    EXPECT_TRUE(skins().customSkins.empty());
    manager.reset();

    // The entry has an unknown key and lacks the timestamps, yet it must still load with its slim
    // flag intact.
    writeFile(skinsFile(), R"({"a": {"id": "a", "skinImage": "x", "slim": true, "future": 1}})");
    makeManager();
    const auto value = skins();
    ASSERT_EQ(value.customSkins.count("a"), 1u);
    EXPECT_TRUE(value.customSkins.at("a").slim);
}

TEST_F(SkinTest, AnUnreadableFileIsKeptAsABackupBeforeItIsReplaced) {
    // This parses as JSON, but slim holds a string where a boolean belongs, which is enough to
    // make the load give no custom skins.
    const std::string broken = R"({"a": {"id": "a", "slim": "yes"}})";
    writeFile(skinsFile(), broken);
    makeManager();
    EXPECT_TRUE(skins().customSkins.empty());
    // Nothing touches the file until a change.
    EXPECT_EQ(readFile(skinsFile()), broken);
    // The first change starts the replacement: the old text moves to the backup name, and since
    // the entry "a" was never loaded, the new file starts at skin_1.
    manager->addCustomSkin(newSkin("data:image/png;base64,AAAA"));
    manager.reset();
    EXPECT_EQ(readFile(folder / "launcher_skins.json.unreadable-1"), broken);
    EXPECT_NE(readFile(skinsFile()).find("skin_1"), std::string::npos);
}

TEST_F(SkinTest, ABurstOfChangesIsWrittenOnceAfterTheDelay) {
    // The delay must outlast the three quick adds below, or the first write could come before the
    // last skin.
    makeManager(std::chrono::milliseconds(300));
    for (const char* image : {"AAAA", "BBBB", "CCCC"}) {
        manager->addCustomSkin(newSkin(std::string("data:image/png;base64,") + image));
    }
    // The write comes on the event thread after the last change.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls because the write happens on another thread. If the deadline passes, readFile() gives
    // an empty string and the skin_3 check fails instead of the test hanging.
    while (!std::filesystem::exists(skinsFile()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string text = readFile(skinsFile());
    // The file is read as soon as it exists, so finding skin_3 in it shows that the write waited
    // for the last add.
    EXPECT_NE(text.find("skin_3"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(folder / "launcher_skins.json.tmp"));
}

}  // namespace
}  // namespace skins_test
