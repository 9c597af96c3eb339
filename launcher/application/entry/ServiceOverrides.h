#pragma once
// Where a developer's environment sends the core instead of the product's
// services: a local run of the launcher sets these variables (the tool
// tools/local_services writes them). Unset or empty variables keep the
// product's addresses.
//
//   VANTOR_CA_BUNDLE          PEM bundle trusted by every net queue of the process
//   VANTOR_GAME_METADATA_URL  the Java game's metadata base (ends in "/tv")
//   VANTOR_ACCOUNT_API_URL    the account API base (skins, capes, security questions)
//   VANTOR_AUTH_URL           the legacy authentication service
//
// Threads: the launcher run's thread, before the controller is made.

#include <functional>
#include <optional>
#include <string>

#include "launcher/core/controller/LauncherController.h"

namespace launcher_entry {

using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// The process environment; empty values count as unset.
std::optional<std::string> processEnvironment(const char* name);

// The controller's service settings with the environment's addresses put in,
// and the CA bundle made the default of every net queue settings made later.
controller::ControllerServiceSettings serviceSettingsFromEnvironment(
    const EnvironmentReader& environment = processEnvironment);

}  // namespace launcher_entry
