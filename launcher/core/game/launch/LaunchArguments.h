#pragma once
// Adapts a merged launch configuration to the running system and to the
// user's launch configuration: libraries that apply with their native
// classifiers, and the game and Java argument lists. Pure functions; any thread.

#include "launcher/core/game/launch/JavaLaunchConfiguration.h"
#include "launcher/core/game/launch/SystemIdentity.h"
#include "launcher/core/model/JavaConfiguration.h"

#include <string>
#include <vector>

namespace launch {

// Removes the libraries whose rules do not allow the system and sets each
// remaining library's nativesClassifier from its natives entry for the system.
void filterLibraries(const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
                     std::vector<model::tarvelund_java::Library>& libraries,
                     const SystemIdentity& system);

// Removes the entries whose rules (features included) do not allow.
void filterArguments(std::vector<model::tarvelund_java::ArgumentEntry>& entries,
                     const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
                     const SystemIdentity& system);

// Fills the game and jvm lists, from the legacy template when no version of
// the chain had "arguments", and appends the configuration's Java arguments
// (or defaultJvmArguments when it has none) at the end of the jvm list.
void buildArguments(model::tarvelund_java::JavaLaunchConfiguration& launchConfiguration,
                    const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
                    const SystemIdentity& system, const std::string& defaultJvmArguments);

}  // namespace launch
