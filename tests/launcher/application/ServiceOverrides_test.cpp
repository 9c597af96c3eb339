// The environment that points the core at local services.
#include "launcher/application/entry/ServiceOverrides.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "common/src/net/NetQueue.h"

namespace {

using Values = std::map<std::string, std::string>;

// Checks how environment variables become the launcher's service settings. Each test hands
// serviceSettingsFromEnvironment a reader backed by a map; the reader keeps its own copy of that
// map, so callers may pass a temporary, and it answers nullopt for an absent name, which keeps
// unset apart from set but empty. Besides the settings it returns, the call is expected to change
// a process-wide default CA bundle path that later NetQueueSettings objects pick up, so the
// fixture resets that path after each test.
launcher_entry::EnvironmentReader readerOf(const Values& values) {
    return [values](const char* name) -> std::optional<std::string> {
        auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

class ServiceOverridesTest : public ::testing::Test {
protected:
    // The default path outlives a test, so leaving it set would make the empty-environment test's
    // last check depend on which test ran first.
    void TearDown() override { vantor::net::setDefaultCaBundlePath({}); }
};

TEST_F(ServiceOverridesTest, AnEmptyEnvironmentKeepsTheProductsServices) {
    // The expected addresses come from a default-constructed object instead of literals, so the
    // test keeps holding when a built-in address changes.
    const controller::ControllerServiceSettings defaults;
    const auto settings = launcher_entry::serviceSettingsFromEnvironment(readerOf({}));
    EXPECT_EQ(settings.gameVersions.metadataBaseUrl, defaults.gameVersions.metadataBaseUrl);
    EXPECT_EQ(settings.skins.accountApiBaseUrl, defaults.skins.accountApiBaseUrl);
    EXPECT_EQ(settings.accounts.authenticationBaseUrl, defaults.accounts.authenticationBaseUrl);
    EXPECT_EQ(settings.identity.xal.identityServiceAddress,
              defaults.identity.xal.identityServiceAddress);
    EXPECT_EQ(settings.identity.services.productionBaseAddress,
              defaults.identity.services.productionBaseAddress);
    EXPECT_EQ(settings.products.productsUrl, "");
    EXPECT_EQ(settings.netQueue.caBundlePath, "");
    EXPECT_EQ(vantor::net::NetQueueSettings().caBundlePath, "");
}

TEST_F(ServiceOverridesTest, TheEnvironmentsAddressesAndBundleAreUsed) {
    const auto settings = launcher_entry::serviceSettingsFromEnvironment(
        readerOf({{"VANTOR_CA_BUNDLE", "/tmp/bundle.pem"},
                  {"VANTOR_GAME_METADATA_URL", "https://127.0.0.1:1/tv"},
                  {"VANTOR_ACCOUNT_API_URL", "https://127.0.0.1:1/api"},
                  {"VANTOR_AUTH_URL", "https://127.0.0.1:2/auth"},
                  {"VANTOR_IDENTITY_URL", "https://127.0.0.1:3/identity"},
                  {"VANTOR_SERVICES_API_URL", "https://127.0.0.1:4/services"},
                  {"VANTOR_PRODUCTS_URL", "https://127.0.0.1:5/v1/products"}}));
    EXPECT_EQ(settings.gameVersions.metadataBaseUrl, "https://127.0.0.1:1/tv");
    EXPECT_EQ(settings.skins.accountApiBaseUrl, "https://127.0.0.1:1/api");
    // One variable feeds two settings: VANTOR_ACCOUNT_API_URL gives both skins and accounts their
    // base address.
    EXPECT_EQ(settings.accounts.accountApiBaseUrl, "https://127.0.0.1:1/api");
    EXPECT_EQ(settings.accounts.authenticationBaseUrl, "https://127.0.0.1:2/auth");
    EXPECT_EQ(settings.identity.xal.identityServiceAddress, "https://127.0.0.1:3/identity");
    EXPECT_EQ(settings.identity.services.productionBaseAddress, "https://127.0.0.1:4/services");
    EXPECT_EQ(settings.products.productsUrl, "https://127.0.0.1:5/v1/products");
    // The sign-in's own queue trusts the bundle as well.
    EXPECT_EQ(settings.identity.xal.netQueue.caBundlePath, "/tmp/bundle.pem");
    EXPECT_EQ(settings.netQueue.caBundlePath, "/tmp/bundle.pem");
    // Queues the shell and the services make later trust the same bundle.
    EXPECT_EQ(vantor::net::NetQueueSettings().caBundlePath, "/tmp/bundle.pem");
}

}  // namespace
