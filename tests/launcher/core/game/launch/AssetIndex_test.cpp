/*
 * Writes small index files into a folder of its own and checks what AssetIndex makes of them:
 * where the index lies and comes from, how entries are grouped into objects, and which error a
 * missing or malformed index gives. A loading test calls writeIndex, constructs an AssetIndex with
 * the same id, runs load and then looks at the error and at the objects kept. The id ties the
 * steps together, since it names the file under indexes.
 */
#include "launcher/core/game/launch/AssetIndex.h"

#include "common/src/utils/filesystem/default_filesystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using tarvelund_java::AssetIndex;
namespace fs = vantor::filesystem;

// The two hashes differ in their first two characters, which name the folder in an object's path:
// aa/ for this one, bb/ for the other.
const std::string hashA = "aa00000000000000000000000000000000000001";
const std::string hashB = "bb00000000000000000000000000000000000002";

class AssetIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and process id keep tests that run at the same time apart. Process ids are
        // reused, so a folder left by an earlier run is removed first.
        folder_ = std::filesystem::temp_directory_path() /
                  ("assets-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "indexes");
        assets = fs::path::from_native(folder_.string());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void writeIndex(const std::string& id, const std::string& text) {
        std::ofstream(folder_ / "indexes" / (id + ".json")) << text;
    }

    // Turns the out parameter of AssetIndex::load into a return value: it starts empty and stays
    // empty when loading succeeds.
    std::optional<model::LaunchError> load(AssetIndex& index) {
        std::optional<model::LaunchError> result;
        index.load(result, assets, fs::default_filesystem());
        return result;
    }

    std::filesystem::path folder_;
    fs::path assets;
};

TEST_F(AssetIndexTest, LocationAndAddress) {
    // Without an address of its own, an index gets one from the base address, its id and ".json";
    // the second index has an address, which is used unchanged.
    AssetIndex legacy("2.4", std::nullopt, std::nullopt, std::nullopt, "http://legacy.test/idx/");
    EXPECT_EQ(legacy.indexFilePath().windows_string(), "indexes\\2.4.json");
    EXPECT_EQ(legacy.downloadUrl(), "http://legacy.test/idx/2.4.json");
    AssetIndex modern("5", 10, hashA, "https://h/5.json");
    EXPECT_EQ(modern.downloadUrl(), "https://h/5.json");
    EXPECT_EQ(modern.getSha1(), hashA);
}

TEST_F(AssetIndexTest, GroupsNamesByHash) {
    // Three names share two hashes, so two objects come out. "b" is written first with size 7 and
    // "a" second with size 3, yet the names come out as a, b and the size is 3: entries are taken
    // in name order and the first one sets the size. The unknown member "futureMember" must not
    // make loading fail.
    writeIndex("1", R"({"objects": {
        "b": {"hash": ")" +
                        hashA + R"(", "size": 7},
        "a": {"hash": ")" +
                        hashA + R"(", "size": 3},
        "sounds/x.ogg": {"hash": ")" +
                        hashB + R"(", "size": 9}},
      "virtual": true, "futureMember": 1})");
    AssetIndex index("1", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(load(index));
    EXPECT_TRUE(index.isVirtual());
    EXPECT_FALSE(index.mapToResources());
    ASSERT_EQ(index.objects().size(), 2u);
    const auto& first = *index.objects()[0];
    EXPECT_EQ(first.hash, hashA);
    EXPECT_EQ(first.objectPath, "aa/" + hashA);
    EXPECT_EQ(first.size, 3u);
    ASSERT_EQ(first.names.size(), 2u);
    EXPECT_EQ(first.names[0].generic_string(), "a");
    EXPECT_EQ(first.names[1].generic_string(), "b");
    // Names are looked up with backslashes, although the index writes them with forward slashes.
    // The result is the same object that the list holds, and nullptr stands for an unknown name.
    EXPECT_EQ(index.findObject("sounds\\x.ogg"), index.objects()[1]);
    EXPECT_EQ(index.findObject("sounds/x.ogg"), nullptr);
    EXPECT_EQ(index.findObject("missing"), nullptr);
}

TEST_F(AssetIndexTest, EmptyObjects) {
    // An index with no entries is valid: no error and no objects.
    writeIndex("e", R"({"objects": {}})");
    AssetIndex index("e", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(load(index));
    EXPECT_TRUE(index.objects().empty());
}

TEST_F(AssetIndexTest, MissingFile) {
    AssetIndex index("none", std::nullopt, std::nullopt, std::nullopt);
    const auto error = load(index);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, model::LaunchErrors::CANT_READ_ASSET_INDEX);
    EXPECT_EQ(error->details, "Unable to get file size");
    ASSERT_TRUE(error->file);
    // The error describes the file as well as the failure, so a missing index can be told from one
    // that exists but cannot be parsed.
    EXPECT_EQ(error->file->exists, model::LaunchErrorFileState::Nonexistent);
    EXPECT_EQ(error->file->filename, "none.json");
}

TEST_F(AssetIndexTest, CorruptIndexes) {
    struct Case {
        const char* what;
        std::string text;
        // When set, the details must equal this text; when empty, the case expects a reading
        // error, whose details are checked for their form.
        std::string detailsStart;
        std::size_t objectsKept;
    };
    // The cases fail at two stages. A reading error leaves no objects at all. A bad entry stops
    // the load at that entry, and the objects made before it stay: with a good "a" and a short
    // hash at "b", one is kept. Hashes and names become file paths, so "../" in either and a
    // rooted name have to be refused.
    const std::vector<Case> cases = {
        {"size as text", R"({"objects": {"a": {"hash": ")" + hashA + R"(", "size": "3"}}})", "", 0},
        {"not json", "objects", "", 0},
        {"duplicate name",
         R"({"objects": {"a": {"hash": ")" + hashA + R"("}, "a": {"hash": ")" + hashA + R"("}}})",
         "", 0},
        {"short hash", R"({"objects": {"a": {"hash": ")" + hashA + R"("}, "b": {"hash": "abc"}}})",
         "Invalid 'objects'->'b'->'hash' key", 1},
        {"hash with path characters",
         R"({"objects": {"a": {"hash": "../0000000000000000000000000000000000000"}}})",
         "Invalid 'objects'->'a'->'hash' key", 0},
        {"name leaving the folder", R"({"objects": {"../../x": {"hash": ")" + hashA + R"("}}})",
         "Invalid 'objects'->'../../x' key", 0},
        {"rooted name", R"({"objects": {"/etc/x": {"hash": ")" + hashA + R"("}}})",
         "Invalid 'objects'->'/etc/x' key", 0},
    };
    for (const auto& c : cases) {
        writeIndex("c", c.text);
        // A new index for each case, so that the count of kept objects cannot include those of the
        // case before.
        AssetIndex index("c", std::nullopt, std::nullopt, std::nullopt);
        const auto error = load(index);
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->error, model::LaunchErrors::CORRUPT_ASSET_INDEX) << c.what;
        ASSERT_TRUE(error->details) << c.what;
        if (c.detailsStart.empty()) {
            // One line per reading error, each naming its path.
            EXPECT_NE(error->details->find(":"), std::string::npos) << c.what;
            EXPECT_EQ(error->details->back(), '\n') << c.what;
        } else {
            EXPECT_EQ(*error->details, c.detailsStart) << c.what;
        }
        EXPECT_EQ(index.objects().size(), c.objectsKept) << c.what;
        EXPECT_EQ(error->file->exists, model::LaunchErrorFileState::File) << c.what;
    }
}

// The loop above accepts details with a colon in them; this test makes sure that they name the
// member at fault.
TEST_F(AssetIndexTest, SizeAsTextNamesTheMember) {
    writeIndex("s", R"({"objects": {"a": {"hash": ")" + hashA + R"(", "size": "3"}}})");
    AssetIndex index("s", std::nullopt, std::nullopt, std::nullopt);
    const auto error = load(index);
    ASSERT_TRUE(error && error->details);
    EXPECT_NE(error->details->find("size"), std::string::npos) << *error->details;
}

}  // namespace
