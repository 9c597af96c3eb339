/*
 * A configuration is built in two layers: ConfigurationBase holds the shared fields, and
 * TarvelundJavaConfiguration adds the type, the icon and the log settings. Most fields are
 * optional, so a value that was never set stays distinct from one set to empty or zero.
 */
#pragma once
// One launch configuration of the Java game, as the profiles file keeps it.

#include <cstdint>
#include <optional>
#include <string>
#include "common/src/reflection/Reflection.h"

namespace model::tarvelund_java {

struct Resolution : reflection::ReflectedStruct {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The fields that old profiles and current configurations share.
struct ConfigurationBase : reflection::ReflectedStruct {
    std::string name;
    std::string lastUsed;
    std::optional<std::string> created;
    std::optional<std::string> lastVersionId;
    // Width and height are present or absent together, so a configuration cannot hold just one of
    // them.
    std::optional<Resolution> resolution;
    std::optional<std::string> gameDir;
    std::optional<std::string> javaDir;
    std::optional<std::string> javaArgs;
};

struct TarvelundJavaConfiguration : ConfigurationBase {
    TarvelundJavaConfiguration() = default;
    // Sets the type alone and leaves the rest at its defaults. Being explicit, it keeps a plain
    // string from silently turning into a configuration.
    explicit TarvelundJavaConfiguration(std::string configurationType)
        : type(std::move(configurationType)) {}

    std::string type;
    std::optional<std::string> icon;
    std::optional<std::string> logConfig;
    // Three states: absent, true and false. Testing the optional itself tells whether it is set,
    // not whether it is true.
    std::optional<bool> logConfigIsXML;
};

}  // namespace model::tarvelund_java

VANTOR_REFLECT_RECORD(model::tarvelund_java::Resolution, width, height)
VANTOR_REFLECT_RECORD(model::tarvelund_java::ConfigurationBase, name, lastUsed, created,
                      lastVersionId, resolution, gameDir, javaDir, javaArgs)
VANTOR_REFLECT_DERIVED(model::tarvelund_java::TarvelundJavaConfiguration,
                       model::tarvelund_java::ConfigurationBase, type, icon, logConfig,
                       logConfigIsXML)
