// The store driven on the test's own I/O context, so that every timer handler
// runs exactly when the test lets it.

#include "launcher/core/utils/KeyValueStore.h"

#include "common/src/utils/filesystem/default_filesystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace vfs = vantor::filesystem;

// Each test gets a folder of its own. Stores are locals of the test bodies, so they are destroyed
// before fs_ and context_, which they are built on.
class KeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("kvstore-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        // The name of a parameterised test contains a slash before the suffix, as in "/NotJson",
        // so the path can be two levels deep and needs create_directories.
        std::filesystem::create_directories(folder_);
        file_ = folder_ / "launcher_ui_state.json";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    vfs::path file() const { return vfs::path::from_native(file_.string()); }

    // Reads raw bytes, so tabs and line ends compare exactly. A file that cannot be opened gives
    // an empty string, not an error.
    std::string contents(const std::filesystem::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }

    vfs::base_filesystem& fs_ = vfs::default_filesystem();
    asio::io_context context_;
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

constexpr auto noDelay = std::chrono::steady_clock::duration::zero();
// Far longer than a test lasts, so a save seen with this delay cannot come from the timer.
constexpr auto longDelay = std::chrono::hours(1);

TEST_F(KeyValueStoreTest, ManyChangesAreWrittenOnceAfterTheLastWithTheExactText) {
    KeyValueStore store(fs_, context_, file(), noDelay);
    // Each pass changes a value, since a key comes back with a larger number: k0 takes 0, 3, 6, 9,
    // while k1 ends at 7 and k2 at 8.
    for (int i = 0; i < 10; ++i) {
        store.set("k" + std::to_string(i % 3), std::to_string(i));
    }
    // An empty key with an empty value still counts as a change, because the key was absent. It is
    // the eleventh change and arms the wait that saves.
    store.set("", "");
    EXPECT_TRUE(store.savePending());
    // Even a zero delay writes nothing by itself: the save waits for context_.run().
    EXPECT_FALSE(std::filesystem::exists(file_));
    // Ten re-armed waits end cancelled; only the last one saves.
    EXPECT_EQ(context_.run(), 11u);
    EXPECT_FALSE(store.savePending());
    EXPECT_EQ(contents(file_),
              "{\n\t\"data\" : \n\t{\n\t\t\"\" : \"\",\n\t\t\"k0\" : \"9\",\n\t\t\"k1\" : \"7\",\n"
              "\t\t\"k2\" : \"8\"\n\t},\n\t\"formatVersion\" : 1\n}");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "launcher_ui_state.json.tmp"));
}

TEST_F(KeyValueStoreTest, UnchangedValuesAndAbsentKeysScheduleNothing) {
    write("{\"formatVersion\": 1, \"data\": {\"a\": \"1\"}}");
    KeyValueStore store(fs_, context_, file(), noDelay);
    store.set("a", "1");
    store.remove("absent");
    EXPECT_FALSE(store.savePending());
    context_.run();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "launcher_ui_state.json.tmp"));
}

TEST_F(KeyValueStoreTest, TeardownWritesAPendingChange) {
    {
        KeyValueStore store(fs_, context_, file(), longDelay);
        store.set("a", "1");
    }
    // The context never ran, so only the destructor of the first store can have written what is
    // read here.
    KeyValueStore reloaded(fs_, context_, file(), longDelay);
    EXPECT_EQ(reloaded.get("a"), "1");
}

TEST_F(KeyValueStoreTest, AHandlerQueuedBeforeTeardownDoesNothingAfterIt) {
    {
        KeyValueStore store(fs_, context_, file(), noDelay);
        store.set("a", "1");
    }
    // The destructor has already saved, but its cancelled wait is still queued in the context.
    // Overwriting the file makes a late save visible when run() calls that handler.
    write("changed since");
    context_.run();
    EXPECT_EQ(contents(file_), "changed since");
}

TEST_F(KeyValueStoreTest, RemovingTheLastKeyWritesAnEmptyDataObjectThatLoads) {
    {
        KeyValueStore store(fs_, context_, file(), longDelay);
        store.set("a", "1");
        // The entries are back to what was loaded, yet the change stays pending, so teardown
        // writes the file.
        store.remove("a");
    }
    EXPECT_EQ(contents(file_), "{\n\t\"data\" : {},\n\t\"formatVersion\" : 1\n}");
    KeyValueStore::Entries entries;
    EXPECT_TRUE(KeyValueStore::load(fs_, file(), entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(KeyValueStoreTest, CommentsAndDuplicatesLoadWithTheLaterWinning) {
    // 1.0 passes as version 1, while 1.5 is refused in the bad-file table. The unknown member
    // "extra" is ignored.
    write(
        "// state\n{\"formatVersion\": 1.0, \"extra\": 3,\n"
        " \"data\": {\"a\": \"1\", /* again */ \"a\": \"2\", \"b\": \"\"}}");
    KeyValueStore store(fs_, context_, file(), longDelay);
    EXPECT_EQ(store.get("a"), "2");
    EXPECT_EQ(store.get("b"), "");
    EXPECT_EQ(store.get("c"), std::nullopt);
}

TEST_F(KeyValueStoreTest, MissingFileIsAnEmptyStoreAndCreatesNothing) {
    {
        KeyValueStore store(fs_, context_, file(), noDelay);
        EXPECT_EQ(store.get("a"), std::nullopt);
        context_.run();
    }
    EXPECT_FALSE(std::filesystem::exists(file_));
}

// Plain pointers, so the texts must outlive the tests, as the literals and the namespace-level
// kDeepData do. GoogleTest needs each name to be unique and made of letters, digits or
// underscores.
struct BadFile {
    const char* name;
    const char* text;
};

// 1000 arrays inside "data", deeper than the reader goes.
const std::string kDeepData =
    "{\"formatVersion\": 1, \"data\": " + std::string(1000, '[') + std::string(1000, ']') + "}";

class KeyValueStoreBadFileTest : public KeyValueStoreTest,
                                 public ::testing::WithParamInterface<BadFile> {};

TEST_P(KeyValueStoreBadFileTest, LoadsEmptyAndKeepsTheFileBeforeReplacingIt) {
    write(GetParam().text);
    KeyValueStore::Entries entries;
    EXPECT_FALSE(KeyValueStore::load(fs_, file(), entries));
    {
        KeyValueStore store(fs_, context_, file(), longDelay);
        // Nothing is salvaged: NumericItem holds a valid "a", yet it is dropped along with the
        // numeric "b".
        EXPECT_EQ(store.get("a"), std::nullopt);
        EXPECT_EQ(contents(file_), GetParam().text);  // untouched until a change
        // With the hour's delay the save happens at the end of the block. It must put the old text
        // aside, or replacing the file would lose it.
        store.set("z", "1");
    }
    EXPECT_EQ(contents(folder_ / "launcher_ui_state.json.unreadable-1"), GetParam().text);
    KeyValueStore reloaded(fs_, context_, file(), longDelay);
    EXPECT_EQ(reloaded.get("z"), "1");
    EXPECT_EQ(reloaded.get("a"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeyValueStoreBadFileTest,
    ::testing::Values(
        BadFile{"NotJson", "{\"formatVersion\": 1, \"data\": {\"a\": "},
        BadFile{"VersionTwo", "{\"formatVersion\": 2, \"data\": {\"a\": \"1\"}}"},
        BadFile{"VersionMissing", "{\"data\": {\"a\": \"1\"}}"},
        BadFile{"VersionText", "{\"formatVersion\": \"1\", \"data\": {\"a\": \"1\"}}"},
        BadFile{"VersionFraction", "{\"formatVersion\": 1.5, \"data\": {}}"},
        BadFile{"DataArray", "{\"formatVersion\": 1, \"data\": [\"a\"]}"},
        BadFile{"DataMissing", "{\"formatVersion\": 1}"},
        BadFile{"NumericItem", "{\"formatVersion\": 1, \"data\": {\"a\": \"1\", \"b\": 2}}"},
        BadFile{"NotAnObject", "[1]"}, BadFile{"NestedThousandDeep", kDeepData.c_str()},
        BadFile{"LoneLowSurrogateKey", "{\"formatVersion\": 1, \"data\": {\"\\udfaa\": \"1\"}}"},
        BadFile{"HighSurrogateWithoutLowValue",
                "{\"formatVersion\": 1, \"data\": {\"a\": \"\\ud800\\u0041\"}}"},
        BadFile{"InvalidUtf8Bytes", "{\"formatVersion\": 1, \"data\": {\"a\": \"\xff\"}}"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
