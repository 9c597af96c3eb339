/*
 * Describes skins and capes as plain records and registers their fields with the reflection layer.
 * The registrations at the end list the fields by name, so a field added to a struct has to be
 * added there as well to be known to reflection.
 */
#pragma once
// What the account API answers about a profile's skins and capes.

#include "common/src/reflection/Reflection.h"

#include <cstdint>
#include <string>

namespace controller {

struct ServicesSkinMetadata : reflection::ReflectedStruct {
    // "slim" marks the slim arm model.
    std::string model;
};

struct ServicesSkin : reflection::ReflectedStruct {
    std::string id;
    std::string type;
    std::string url;
    // Plain bools and integers need their initialisers; without them a field not filled in would
    // hold an indeterminate value.
    bool visible = false;
    std::string profileId;
    std::string textureId;
    bool selected = false;
    bool deleted = false;
    ServicesSkinMetadata metadata;
    std::int32_t version = 0;
};

struct ServicesCape : reflection::ReflectedStruct {
    std::string id;
    std::string alias;
    std::string type;
    std::string url;
    bool visible = false;
    std::string profileId;
    std::string textureId;
    bool selected = false;
    bool deleted = false;
    std::int32_t version = 0;
};

}  // namespace controller

// Stands outside the namespace, hence the qualified names.
VANTOR_REFLECT_RECORD(controller::ServicesSkinMetadata, model)
VANTOR_REFLECT_RECORD(controller::ServicesSkin, id, type, url, visible, profileId, textureId,
                      selected, deleted, metadata, version)
VANTOR_REFLECT_RECORD(controller::ServicesCape, id, alias, type, url, visible, profileId, textureId,
                      selected, deleted, version)
