#pragma once
// The constants model: defaults a launch configuration gets when it names none.

#include <string>
#include "common/src/reflection/Reflection.h"

namespace model {

struct Constants : reflection::ReflectedStruct {
    std::string defaultJVMArguments;
    std::string defaultGameDirectory;
    std::string defaultJavaExecutable;
};

}  // namespace model

VANTOR_REFLECT_RECORD(model::Constants, defaultJVMArguments, defaultGameDirectory,
                      defaultJavaExecutable)
