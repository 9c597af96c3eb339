#pragma once
// The model-information model: every model name and the page event it raises.

#include "common/src/reflection/Reflection.h"
#include "launcher/core/model/ModelNames.h"

#include <map>
#include <string>
#include <vector>

namespace model {

struct ModelInfo : reflection::ReflectedStruct {
    ModelInfo() {
        for (std::string_view name : modelNameTable) {
            modelNames.emplace_back(name);
            modelEventMap.emplace(std::string(name), modelEventName(name));
        }
    }
    std::vector<std::string> modelNames;
    std::map<std::string, std::string> modelEventMap;
};

}  // namespace model

VANTOR_REFLECT_RECORD(model::ModelInfo, modelNames, modelEventMap)
