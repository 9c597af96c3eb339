/*
 * Checks the JSON file in which registry keys are kept here, both by reading what RegistryKey
 * wrote and by planting content for it to read. Keys are members named by their full registry
 * path, and each value is an object with a type and data. A store with unusable content reads as
 * empty and is set aside when writing, whereas one that cannot be read at all blocks opening for
 * writing.
 */
#include "common/src/utils/platform/RegistryKey.h"

#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/common/utils/platform/TestRegistryPlace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using platform::RegistryKey;

// The variable must be set, as a path cannot be made from a null pointer. The tests here create
// their TestRegistryPlace before calling this.
std::filesystem::path storeFile() {
    return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Vantor" / "registry.json";
}

std::string readAll(const std::filesystem::path& file) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

TEST(RegistryStoreFile, KeysAreRegistryPathsAndBinaryValuesHex) {
    TestRegistryPlace place;
    RegistryKey key(platform::kCurrentUser, place.subkey(), RegistryKey::Access::ReadWrite);
    ASSERT_TRUE(key.writeString(u"Name", u"value"));
    ASSERT_TRUE(key.writeBinary(u"Bytes", std::string("\x00\xab", 2)));
    Json::Value root;
    std::ifstream in(storeFile());
    in >> root;
    // A missing member reads as null and its text as empty, so a wrong path makes the checks below
    // fail without an exception.
    const Json::Value& values = root["HKEY_CURRENT_USER\\Software\\VantorTests\\Place"];
    EXPECT_EQ(values["Name"]["type"].asString(), "string");
    EXPECT_EQ(values["Name"]["data"].asString(), "value");
    EXPECT_EQ(values["Bytes"]["type"].asString(), "binary");
    // Two lowercase digits per byte, leading zeros kept: 0x00 and 0xab become "00ab".
    EXPECT_EQ(values["Bytes"]["data"].asString(), "00ab");
    // No temporary file may be left beside the store once the write is done.
    EXPECT_FALSE(std::filesystem::exists(storeFile().string() + ".tmp"));
    // Lookups ignore case, although the file keeps the spelling the key was created with.
    RegistryKey sameKey(platform::kCurrentUser, u"SOFTWARE\\vantortests\\PLACE");
    EXPECT_EQ(sameKey.readString(u"NAME", 64), u"value") << "paths ignore case";
}

TEST(RegistryStoreFile, DamagedStoreIsKeptAsideBeforeTheFirstWrite) {
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    // Text that stops in the middle of a value, brackets balanced but nested very deep, a key
    // holding half a surrogate pair, and valid JSON whose top level is an array.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"truncated", "{\"HKEY_CURRENT_USER\\\\Software\": {\"a\": "},
        {"nested 1000 deep", deep},
        {"lone surrogate", R"({"HKEY_CURRENT_USER\\Software\\\udfaa": {}})"},
        {"not an object", "[1, 2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRegistryPlace place;
        std::filesystem::create_directories(storeFile().parent_path());
        std::ofstream(storeFile()) << c.text;
        const std::filesystem::path kept = storeFile().string() + ".unreadable-1";
        // Created anew for each case, so the first captured line belongs to the store just
        // planted.
        CapturedLines log;
        RegistryKey reader(platform::kCurrentUser, place.subkey());
        EXPECT_FALSE(reader.isOpen()) << "a damaged store reads as empty";
        // A read-only open must neither repair nor move the store; the copy appears only after the
        // key has been opened for writing and a value stored.
        EXPECT_EQ(readAll(storeFile()), c.text) << "reading changes nothing";
        EXPECT_FALSE(std::filesystem::exists(kept));
        RegistryKey key(platform::kCurrentUser, place.subkey(), RegistryKey::Access::ReadWrite);
        ASSERT_TRUE(key.isOpen());
        ASSERT_TRUE(key.writeString(u"Name", u"value"));
        // The text set aside is the planted one, unchanged, while the new value goes into a fresh
        // store.
        EXPECT_EQ(readAll(kept), c.text);
        EXPECT_EQ(key.readString(u"Name", 64), u"value");
        ASSERT_FALSE(log.lines().empty());
        EXPECT_THAT(log.lines()[0], ::testing::HasSubstr("is not a JSON object"));
    }
}

TEST(RegistryStoreFile, StoreThatCannotBeReadIsNeverOverwritten) {
    TestRegistryPlace place;
    // A folder where the file should be: it is there but cannot be read.
    std::filesystem::create_directories(storeFile());
    CapturedLines log;
    RegistryKey key(platform::kCurrentUser, place.subkey(), RegistryKey::Access::ReadWrite);
    // Unlike damaged content, a store that cannot be read may still hold good data, so even
    // ReadWrite does not open and no replacement is made.
    EXPECT_FALSE(key.isOpen());
    EXPECT_FALSE(key.writeString(u"Name", u"value"));
    EXPECT_TRUE(std::filesystem::is_directory(storeFile()));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_THAT(log.lines()[0], ::testing::HasSubstr("cannot be read"));
}

TEST(RegistryStoreFile, MalformedValueReadsAsMissing) {
    TestRegistryPlace place;
    std::filesystem::create_directories(storeFile().parent_path());
    // "g" is no hexadecimal digit, and the string value holds a number. The key itself is sound
    // and opens; each bad value is treated as if it were absent.
    std::ofstream(storeFile()) << R"({"HKEY_CURRENT_USER\\Software\\VantorTests\\Place": {
        "Bytes": {"type": "binary", "data": "0g"}, "Text": {"type": "string", "data": 5}}})";
    RegistryKey key(platform::kCurrentUser, place.subkey());
    ASSERT_TRUE(key.isOpen());
    EXPECT_EQ(key.readBinary(u"Bytes", 8), std::nullopt);
    EXPECT_EQ(key.readString(u"Text", 8), u"");
}

}  // namespace
