/*
 * Writes values through one RegistryKey and reads them through another, then checks the refusals:
 * limits that are too small, missing keys and values, read-only access and unknown roots. Opening
 * with ReadWrite creates a missing key, while the default access opens an existing one for
 * reading. Failed reads return an empty string or no value, failed writes return false, and a root
 * index outside the table throws.
 */
#include "common/src/utils/platform/RegistryKey.h"

#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/common/utils/platform/TestRegistryPlace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using platform::RegistryKey;
using ::testing::ElementsAre;
using ::testing::EndsWith;

TEST(RegistryKey, WrittenValuesReadBackInANewKeyObject) {
    TestRegistryPlace place;
    {
        // The inner scope destroys the writing object first, so the values read below must come
        // from the store and not from its memory.
        RegistryKey key(platform::kCurrentUser, place.subkey(), RegistryKey::Access::ReadWrite);
        ASSERT_TRUE(key.isOpen());
        EXPECT_TRUE(key.writeString(u"InstallLocation", u"C:\\Spiele\\Quellmar \u00e9\u4e16"));
        // The explicit length is needed because the second byte is zero, where a plain C string
        // would end.
        EXPECT_TRUE(key.writeBinary(u"Main", std::string("\x01\x00\xff\x7f", 4)));
        EXPECT_TRUE(key.writeString(u"InstallFile", u"first"));
        EXPECT_TRUE(key.writeString(u"InstallFile", u"second"));
    }
    RegistryKey key(platform::kCurrentUser, place.subkey());
    ASSERT_TRUE(key.isOpen());
    EXPECT_EQ(key.readString(u"InstallLocation", 1024), u"C:\\Spiele\\Quellmar \u00e9\u4e16");
    EXPECT_EQ(key.readString(u"installfile", 1024), u"second") << "names ignore case";
    EXPECT_EQ(key.readBinary(u"Main", 24), std::string("\x01\x00\xff\x7f", 4));
    // The limit counts bytes: the four stored do not fit in 3, and nothing is returned rather than
    // a shortened value.
    EXPECT_EQ(key.readBinary(u"Main", 3), std::nullopt) << "larger than the buffer";
    EXPECT_EQ(key.readBinary(u"Missing", 24), std::nullopt);
}

TEST(RegistryKey, FailedReadsGiveEmptyTextsAndSayWhy) {
    TestRegistryPlace place;
    {
        RegistryKey writer(platform::kCurrentUser, place.subkey(), RegistryKey::Access::ReadWrite);
        ASSERT_TRUE(writer.writeString(u"Long", std::u16string(10, u'x')));
    }
    CapturedLines log;
    RegistryKey key(platform::kCurrentUser, place.subkey());
    // The limit counts the terminating zero: 10 units need 11, so a limit of 10 fails and the
    // logged minimum is 11.
    EXPECT_EQ(key.readString(u"Long", 10), u"") << "ten units and the terminating zero";
    EXPECT_EQ(key.readString(u"Long", 11), std::u16string(10, u'x'));
    EXPECT_EQ(key.readString(u"Missing", 64), u"");
    auto lines = log.lines();
    // One line for the short buffer and one for the missing value; the successful read logs
    // nothing.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_THAT(lines[0], EndsWith("Failed to read the whole string from the registry, increase "
                                   "buffer to fit a minimum of 11 elements"));
    EXPECT_THAT(lines[0], ::testing::StartsWith("[Error: "));
    EXPECT_THAT(lines[1], EndsWith("Failed to read registry, unknown error 2"));
}

TEST(RegistryKey, MissingKeyIsNotOpenAndReadOnlyKeysRefuseWrites) {
    TestRegistryPlace place;
    CapturedLines log;
    RegistryKey missing(platform::kCurrentUser, place.subkey() + u"\\Nowhere");
    EXPECT_FALSE(missing.isOpen());
    // Reading from a key that is not open logs nothing: the three lines expected at the end come
    // from the three refused writes.
    EXPECT_EQ(missing.readString(u"Any", 64), u"");
    EXPECT_FALSE(missing.writeString(u"Any", u"value"));
    {
        // Creates the key and closes it again without storing a value, so the read-only open below
        // tests the bare key.
        RegistryKey created(platform::kCurrentUser, place.subkey(), RegistryKey::Access::ReadWrite);
        ASSERT_TRUE(created.isOpen());
    }
    RegistryKey readOnly(platform::kCurrentUser, place.subkey());
    EXPECT_TRUE(readOnly.isOpen()) << "created even without values";
    EXPECT_FALSE(readOnly.writeString(u"Any", u"value"));
    EXPECT_FALSE(readOnly.writeBinary(u"Any", "v"));
    EXPECT_THAT(log.lines(), ElementsAre(EndsWith("key not open for writing"),
                                         EndsWith("key not open for writing"),
                                         EndsWith("key not open for writing")));
}

TEST(RegistryKey, RootIndexOutsideTheTableThrows) {
    // The range is checked on both sides, so a negative index is refused as well and no key object
    // comes into being.
    EXPECT_THROW(RegistryKey(5, u"Software"), std::out_of_range);
    EXPECT_THROW(RegistryKey(-1, u"Software"), std::out_of_range);
}

}  // namespace
