/*
 * Keeps the skins in two maps of the same record type, so a key may stand in both without a clash.
 * The map tells built-in from custom; the record itself has no such mark.
 */
#pragma once
// The skins model: the built-in and the user's own skins of the Java game.

#include <map>
#include <optional>
#include <string>
#include "common/src/reflection/Reflection.h"

namespace model::tarvelund_java {

struct Skin : reflection::ReflectedStruct {
    std::string id;
    // Optional fields tell a missing value from an empty one.
    std::optional<std::string> textureId;
    std::string skinImage;
    std::optional<std::string> modelImage;
    std::optional<std::string> name;
    bool slim = false;
    std::optional<std::string> capeId;
    std::string created;
    std::string updated;
};

struct Skins : reflection::ReflectedStruct {
    std::map<std::string, Skin> defaultSkins;
    std::map<std::string, Skin> customSkins;
};

}  // namespace model::tarvelund_java

VANTOR_REFLECT_RECORD(model::tarvelund_java::Skin, id, textureId, skinImage, modelImage, name, slim,
                      capeId, created, updated)
VANTOR_REFLECT_RECORD(model::tarvelund_java::Skins, defaultSkins, customSkins)
