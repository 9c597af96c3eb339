/*
 * Checks the predicates that decide whether names from outside may become part of a path: single
 * components, relative paths, library coordinates and SHA-1 strings.
 */
#include "launcher/core/game/launch/SafeNames.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeNamesTest, PathComponents) {
    for (const char* good : {"1.20.4", "my version", "rd-132211", "a..b"}) {
        EXPECT_TRUE(launch::isSafePathComponent(good)) << good;
    }
    // Both separators and the colon are refused on every platform, so "a\b" fails on Linux too.
    // Dots are refused only as the whole name: "a..b" passes above.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "C:", "/abs", "a\nb"}) {
        EXPECT_FALSE(launch::isSafePathComponent(bad)) << bad;
    }
}

TEST(SafeNamesTest, RelativePaths) {
    EXPECT_TRUE(launch::isSafeRelativePath("sounds/x.ogg"));
    EXPECT_TRUE(launch::isSafeRelativePath("x"));
    // Each component must stand by itself, so an empty one fails, be it in "a//b" or after the
    // last slash of "a/".
    for (const char* bad : {"/etc/passwd", "../x", "a/../../b", "a//b", "a\\..\\b", "c:/x", "a/"}) {
        EXPECT_FALSE(launch::isSafeRelativePath(bad)) << bad;
    }
}

TEST(SafeNamesTest, LibraryCoordinates) {
    EXPECT_TRUE(launch::isSafeLibraryCoordinates("org.example:lib:1.0"));
    EXPECT_TRUE(launch::isSafeLibraryCoordinates("org.example:lib:1.0:natives"));
    for (const char* bad :
         {"org.example:lib", "a:b:c:d:e", "..:lib:1", "a:..:1", "a:b/c:1", "a::1"}) {
        EXPECT_FALSE(launch::isSafeLibraryCoordinates(bad)) << bad;
    }
}

// Exactly 40 hex digits in either letter case; the second string has 39.
TEST(SafeNamesTest, Sha1) {
    EXPECT_TRUE(launch::isSha1Hex("0123456789abcdefABCDEF0123456789abcdef01"));
    EXPECT_FALSE(launch::isSha1Hex("0123456789abcdef0123456789abcdef0123456"));
    EXPECT_FALSE(launch::isSha1Hex("../3456789abcdef0123456789abcdef012345678"));
}

}  // namespace
