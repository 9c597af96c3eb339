/*
 * Pins down the constant tables that other code looks up by number or by name. The name lookups
 * are tried at their first and last index and just outside, since they differ in how they refuse:
 * some return nullopt, the registry one throws. Build settings are checked by shape rather than by
 * value, so a build can change an address without touching these tests.
 */
#include "common/src/utils/tables/BuildSettings.h"
#include "common/src/utils/tables/ErrorCodes.h"
#include "common/src/utils/tables/NameTables.h"
#include "common/src/utils/tables/SharedConstants.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>

namespace {

TEST(NameTables, CategoriesRunFromStartupToTarvelundServices) {
    EXPECT_EQ(tables::logCategoryName(0), "startup");
    EXPECT_EQ(tables::logCategoryName(16), "parsing");
    EXPECT_EQ(tables::logCategoryName(17), "tarvelundservices");
    EXPECT_EQ(tables::logCategoryName(logging::LogCategory::xboxlive), "xboxlive");
    EXPECT_EQ(tables::logCategoryName(logging::LogCategory::tarvelundservices),
              "tarvelundservices");
    // The valid numbers are 0 to 17; one past the end and a negative number both give nullopt.
    EXPECT_EQ(tables::logCategoryName(18), std::nullopt);
    EXPECT_EQ(tables::logCategoryName(-1), std::nullopt);
}

TEST(NameTables, ReportLevelsAreLowerCaseAndEndWithException) {
    // The position is the level number, so reordering the table would rename the levels of
    // reports.
    const char* expected[] = {"debug", "info", "warning", "error", "exception"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tables::reportLevelName(i), expected[i]);
    }
    EXPECT_EQ(tables::reportLevelName(5), std::nullopt);
}

TEST(NameTables, RegistryRootIndexOutsideTheTableIsRefused) {
    EXPECT_EQ(tables::registryRootName(0), "HKEY_CLASSES_ROOT");
    EXPECT_EQ(tables::registryRootName(2), "HKEY_CURRENT_USER");
    EXPECT_EQ(tables::registryRootName(4), "HKEY_USERS");
    // Unlike the two lookups above, a bad index is an exception here, and callers get no empty
    // value to test.
    EXPECT_THROW(tables::registryRootName(5), std::out_of_range);
    EXPECT_THROW(tables::registryRootName(-1), std::out_of_range);
}

TEST(ErrorCodes, TheTextIsTheCode) {
    std::string fromIpSecurity(error_codes::NO_SUCH_USER);
    std::string fromProfileSelection = "NO_SUCH_USER";
    // Each constant spells its own name, so code comparing against the literal and code using the
    // constant agree.
    EXPECT_EQ(fromIpSecurity, fromProfileSelection);
    EXPECT_EQ(error_codes::UNABLE_TO_START_APPLICATION, "UNABLE_TO_START_APPLICATION");
}

TEST(BuildSettings, AddressesAndIdentifiersHaveTheirShapes) {
    // The pattern demands the trailing slash and leaves no room for a port or a path.
    EXPECT_TRUE(std::regex_match(std::string(tables::servicesApiBaseAddress()),
                                 std::regex(R"(https://[a-z0-9.-]+/)")));
    auto report = tables::errorReportAddress();
    EXPECT_TRUE(std::regex_match(std::string(report.publicKey), std::regex("[0-9a-f]{32}")));
    EXPECT_FALSE(report.host.empty());
    EXPECT_TRUE(std::regex_match(std::string(report.projectNumber), std::regex("[0-9]+")));
    for (const char* skin : {"corin", "mira"}) {
        EXPECT_TRUE(std::regex_match(std::string(tables::defaultSkinTextureId(skin)),
                                     std::regex("[0-9a-f]{64}")));
    }
    EXPECT_NE(tables::defaultSkinTextureId("corin"), tables::defaultSkinTextureId("mira"));
    // An unknown skin name gives an empty text, not an error.
    EXPECT_EQ(tables::defaultSkinTextureId("other"), "");
    EXPECT_EQ(tables::kImageDataPrefix, "data:image/png;base64,");
}

}  // namespace
