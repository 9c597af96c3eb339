#pragma once
// The identity a game runs under and the placeholder map that fills the
// "${name}" templates of the argument lists. Pure functions over copies of the
// store records; the caller holds the stores while it reads them. Any thread.

#include "launcher/core/game/launch/JavaLaunchConfiguration.h"
#include "launcher/core/game/launch/SystemIdentity.h"
#include "launcher/core/model/JavaConfiguration.h"
#include "launcher/core/model/Users.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace launch {

using PlaceholderMap = std::unordered_map<std::string, std::string>;

struct AuthIdentity {
    std::string playerName;
    std::string uuid;
    std::string userType;
};

// The selected user's selected profile, or an anonymous "Player" with a fresh
// random id.
AuthIdentity resolveAuthIdentity(const model::tarvelund_java::Users& users);

struct PlaceholderInputs {
    const model::tarvelund_java::TarvelundJavaConfiguration& configuration;
    const model::tarvelund_java::JavaLaunchConfiguration& launchConfiguration;
    const model::tarvelund_java::Users& users;
    // The profiles file's locale.
    std::string language;
    // The work directory, written in the system's path form.
    std::string workDirectory;
    // The game directory as the game is to receive it (absolute, or ".").
    std::string gameDirectory;
    SystemIdentity system;
};

PlaceholderMap buildPlaceholders(const PlaceholderInputs& inputs);

}  // namespace launch
