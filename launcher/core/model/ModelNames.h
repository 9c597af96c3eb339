#pragma once
// The names under which the model stores reach the pages, in their fixed order;
// a name's position is its index. Constant data, readable from any thread.

#include <array>
#include <string>
#include <string_view>

namespace model {

inline constexpr std::array<std::string_view, 13> modelNameTable = {
    "modelInfo", "downloads",        "gameVersions", "gameInstances",
    "versions",  "credits",          "constants",    "configurationData",
    "users",     "launcherSettings", "systemInfo",   "productInfo",
    "skins",
};

inline constexpr std::string_view modelEventPrefix = "coreEvent.";

// The page event that a change of the named model raises.
inline std::string modelEventName(std::string_view modelName) {
    std::string event(modelEventPrefix);
    event.append(modelName);
    return event;
}

}  // namespace model
