/*
 * Builds record descriptors by hand, without any C++ record behind them, to test how a key is
 * turned into a field. addEntry fills and indexes entries, setBase links descriptors, and
 * findField searches the result. Keys match without regard to case, and a record's own entries
 * come before those of its bases.
 */
#include "common/src/reflection/Reflection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using reflection::StructTypeInfo;

// Adds an entry the way a field registration does, with an optional alias.
void addEntry(StructTypeInfo& owner, const std::string& key, const std::string& alias = {}) {
    reflection::FieldInfo& entry =
        StructTypeInfo::addField(owner, key, reflection::typeInfo<std::int32_t>(),
                                 reflection::typeInfo<std::int32_t>(), owner.fields.size() * 4);
    // The alias is set before indexField runs, so that the entry is indexed under both of its
    // keys.
    entry.alternativeKey = alias;
    StructTypeInfo::indexField(entry, owner);
}

std::size_t indexOf(const StructTypeInfo& info, const std::string& key) {
    const auto found = reflection::findField(info, key);
    // The largest size_t stands for a key that was not found, which no real index reaches.
    return found ? found->fieldIndex : static_cast<std::size_t>(-1);
}

TEST(StructTypeInfo, PrimaryKeysWinOverAliasesAndLaterPrimariesOverEarlier) {
    StructTypeInfo info;
    addEntry(info, "name", "title");   // 0
    addEntry(info, "title");           // 1: its primary key beats field 0's alias
    addEntry(info, "Name");            // 2: same key ignoring case, added later
    addEntry(info, "other", "alias");  // 3
    EXPECT_EQ(indexOf(info, "TITLE"), 1u);
    EXPECT_EQ(indexOf(info, "name"), 2u);
    EXPECT_EQ(indexOf(info, "alias"), 3u);
    EXPECT_EQ(indexOf(info, "nam"), static_cast<std::size_t>(-1));
    // Five primary keys and aliases share these four after case is ignored, with "name" and "Name"
    // falling together.
    EXPECT_EQ(info.keys.size(), 4u);  // name, other, title, alias
    EXPECT_EQ(info.keys.at("title").size(), 2u);
    // Field 0's alias was indexed first, yet it stands last: a primary key goes ahead of aliases,
    // which is why "TITLE" gives field 1.
    EXPECT_TRUE(info.keys.at("title").back().alias);
}

TEST(StructTypeInfo, LookupWalksTheBaseChain) {
    StructTypeInfo grandBase;
    StructTypeInfo base;
    StructTypeInfo derived;
    addEntry(grandBase, "deep");
    addEntry(grandBase, "shared");
    addEntry(base, "middle");
    addEntry(derived, "shared");
    StructTypeInfo::setBase(base, grandBase);
    StructTypeInfo::setBase(derived, base);
    const auto deep = reflection::findField(derived, "DEEP");
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->owner, &grandBase);
    EXPECT_EQ(deep->field().key, "deep");
    EXPECT_EQ(reflection::findField(derived, "middle")->owner, &base);
    // Both derived and grandBase have this key. The search starts at the derived end and stops at
    // the first match.
    EXPECT_EQ(reflection::findField(derived, "shared")->owner, &derived);
    EXPECT_FALSE(reflection::findField(derived, "none").has_value());
}

}  // namespace
