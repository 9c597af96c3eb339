/*
 * Checks how locale variables become language tags and how kernel-style version strings are
 * shortened, with fixed inputs and expected results. The two checks on the running machine accept
 * a range of values, because their results depend on the host.
 */
#include "launcher/core/io/SystemUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(SystemUtilsTest, LanguagesComeFromTheLocaleEnvironment) {
    struct Case {
        const char *language, *lcAll, *lcMessages, *lang;
        Names expected;
    };
    // LANGUAGE comes first, then LC_ALL, LC_MESSAGES and LANG. "sv:en_GB:sv" loses its repeated
    // entry, "::" names nothing and so falls through to LANG, while C.UTF-8 in LC_ALL gives an
    // empty list without trying LANG.
    const Case cases[] = {
        {"", "", "", "de_DE.UTF-8", {"de-DE"}},
        {"", "fr_CA.UTF-8@euro", "", "de_DE.UTF-8", {"fr-CA"}},
        {"", "", "pt_BR", "de_DE", {"pt-BR"}},
        {"sv:en_GB:sv", "", "", "de_DE.UTF-8", {"sv", "en-GB"}},
        {"", "C.UTF-8", "", "de_DE", {}},
        {"", "", "", "POSIX", {}},
        {"", "", "", "", {}},
        {"::", "", "", "nb_NO", {"nb-NO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + "|" + c.lcAll + "|" + c.lcMessages + "|" + c.lang);
        EXPECT_EQ(
            SystemUtils::languagesFromLocaleEnvironment(c.language, c.lcAll, c.lcMessages, c.lang),
            c.expected);
    }
}

TEST(SystemUtilsTest, VersionsKeepMajorAndMinor) {
    EXPECT_EQ(SystemUtils::majorMinorOf("6.1.0-18-amd64"), "6.1");
    EXPECT_EQ(SystemUtils::majorMinorOf("5.15"), "5.15");
    EXPECT_EQ(SystemUtils::majorMinorOf("6-rc1"), "6");
    EXPECT_EQ(SystemUtils::majorMinorOf(""), "");
    const std::string running = SystemUtils::getOsVersion();
    EXPECT_NE(running.find('.'), std::string::npos) << running;
}

TEST(SystemUtilsTest, TheArchitectureIsOneOfThree) {
    const std::string arch = SystemUtils::getNativeArchitecture();
    EXPECT_TRUE(arch == "x86_64" || arch == "arm64" || arch == "x86") << arch;
}

}  // namespace
