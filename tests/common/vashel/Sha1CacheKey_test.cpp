#include "common/src/vashel/Sha1CacheKey.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using vantor::filesystem::path;

// How a cache file line's path text reads: the generic rule, a folder root
// then taken as a folder under the native root.
path readLine(const std::string& text) {
    const path file(text);
    return file.has_folder_root() ? file.with_native_root() : file;
}

// Paths of every root kind, with names whose bytes sort around the separator
// and the zero byte, names that look like a drive, and long names.
std::vector<path> samplePaths() {
    std::mt19937 random(5);
    const std::string alphabet("ab-.\0\x01\xff\\C", 9);
    const std::vector<std::string> roots = {"", "/", "C", "tmp", "\\\\"};
    std::vector<path> paths = {path(),
                               path::from_posix("/"),
                               path::from_posix("/c/x"),
                               path::from_posix("/home/user/file.bin"),
                               path("/C"),
                               path::from_posix("/ab")};
    // Texts that first differ at every place of a long common part.
    for (int k = 0; k < 20; ++k) {
        for (const char c : std::string("\0.a\xff", 4)) {
            const std::string name = std::string(static_cast<std::size_t>(k), 'x') + c;
            paths.push_back(path::from_posix("/home/user/" + name + "tail"));
            paths.push_back(path::from_posix("/home/user/" + name + "/tail"));
        }
    }
    for (int i = 0; i < 400; ++i) {
        path::component_list components;
        const int count = static_cast<int>(random() % 4);
        for (int c = 0; c < count; ++c) {
            std::string name;
            // Long names too, so that texts differ deep inside a long common part.
            const int length = random() % 4 == 0 ? 9 + static_cast<int>(random() % 12)
                                                 : 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < length; ++k) {
                name += alphabet[random() % alphabet.size()];
            }
            if (name != "." && name != "..") {
                components.push_back(name);
            }
        }
        paths.emplace_back(components.begin(), components.end(), roots[random() % roots.size()]);
    }
    return paths;
}

TEST(Sha1CacheKey, KeysAndLineTextsNameTheSameLocations) {
    for (const path& file : samplePaths()) {
        const std::string key = vashel::cache_key(file);
        EXPECT_EQ(key, file.generic_string());
        EXPECT_EQ(vashel::path_of_cache_key(key), file) << key;
        // The line text reads back as the path, and gives the key again.
        const std::string text = vashel::stored_text_of_cache_key(key);
        EXPECT_EQ(readLine(text), file.has_folder_root() ? file.with_native_root() : file)
            << key << " written as " << text;
        if (!file.has_folder_root()) {
            EXPECT_EQ(vashel::cache_key_of_stored_text(text), key) << text;
        }
    }
}

TEST(Sha1CacheKey, NativeAbsolutePathsAreWrittenWithOneLeadingSlash) {
    const path file = path::from_native("/home/user/game/data.bin");
    if (!path("/home").has_folder_root()) {
        GTEST_SKIP() << "no folder roots on this platform";
    }
    EXPECT_EQ(vashel::stored_text_of_cache_key(vashel::cache_key(file)),
              "/home/user/game/data.bin");
    // The earlier form, the generic text, still names the same key.
    for (const std::string text : {"/home/user/game/data.bin", "///home/user/game/data.bin",
                                   "/home//user/./game/data.bin"}) {
        EXPECT_EQ(vashel::cache_key_of_stored_text(text), vashel::cache_key(file)) << text;
    }
    // A first folder that looks like a drive keeps the generic text.
    const path driveLike = path::from_native("/c/x");
    EXPECT_EQ(vashel::stored_text_of_cache_key(vashel::cache_key(driveLike)), "///c/x");
    EXPECT_EQ(vashel::cache_key_of_stored_text("///c/x"), vashel::cache_key(driveLike));
}

TEST(Sha1CacheKey, KeysCompareAsTheirPathsDo) {
    const std::vector<path> paths = samplePaths();
    for (const path& a : paths) {
        for (const path& b : paths) {
            const int expected = a.compare(b);
            const int got = vashel::compare_cache_keys(vashel::cache_key(a), vashel::cache_key(b));
            ASSERT_EQ(got, expected) << a.generic_string() << " against " << b.generic_string();
            std::string left;
            std::string right;
            vashel::append_cache_key_order_text(vashel::cache_key(a), left);
            vashel::append_cache_key_order_text(vashel::cache_key(b), right);
            const int byText = left.compare(right);
            ASSERT_EQ(byText < 0 ? -1 : (byText > 0 ? 1 : 0), expected)
                << a.generic_string() << " against " << b.generic_string();
        }
    }
}

}  // namespace
