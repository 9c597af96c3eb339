/*
 * Builds the controller's service settings by asking a reader function for one variable at a time
 * and putting each address it returns over the default. The CA bundle takes another path: it is
 * not part of the returned settings but goes to the net library for the whole process, so the call
 * has an effect even if its result is dropped. Each value taken over is logged.
 */
#include "launcher/application/entry/ServiceOverrides.h"

#include <cstdlib>

#include "common/src/net/NetQueue.h"
#include "common/src/utils/logging/Log.h"

namespace launcher_entry {

// A variable set to nothing, as in VANTOR_AUTH_URL=, gives nullopt like a missing one, so it
// cannot replace an address with an empty string.
std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

controller::ControllerServiceSettings serviceSettingsFromEnvironment(
    const EnvironmentReader& environment) {
    if (auto bundle = environment("VANTOR_CA_BUNDLE")) {
        LOG_INFO(startup) << "Trusting the authorities of " << *bundle;
        vantor::net::setDefaultCaBundlePath(*bundle);
    }
    controller::ControllerServiceSettings settings;
    if (auto metadata = environment("VANTOR_GAME_METADATA_URL")) {
        LOG_INFO(startup) << "Game metadata from " << *metadata;
        settings.gameVersions.metadataBaseUrl = *metadata;
    }
    // One variable feeds two services, so that skins and accounts talk to the same account API.
    if (auto accounts = environment("VANTOR_ACCOUNT_API_URL")) {
        LOG_INFO(startup) << "Account API at " << *accounts;
        settings.skins.accountApiBaseUrl = *accounts;
        settings.accounts.accountApiBaseUrl = *accounts;
    }
    if (auto authentication = environment("VANTOR_AUTH_URL")) {
        LOG_INFO(startup) << "Legacy authentication at " << *authentication;
        settings.accounts.authenticationBaseUrl = *authentication;
    }
    if (auto identity = environment("VANTOR_IDENTITY_URL")) {
        LOG_INFO(startup) << "Xbox sign-in at " << *identity;
        settings.identity.xal.identityServiceAddress = *identity;
    }
    if (auto services = environment("VANTOR_SERVICES_API_URL")) {
        LOG_INFO(startup) << "Services API at " << *services;
        settings.identity.services.productionBaseAddress = *services;
    }
    if (auto products = environment("VANTOR_PRODUCTS_URL")) {
        LOG_INFO(startup) << "Second game's products from " << *products;
        settings.products.productsUrl = *products;
    }
    return settings;
}

}  // namespace launcher_entry
