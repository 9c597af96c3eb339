#pragma once
// The constants model: defaults a launch configuration gets when it names none.

#include <string>

namespace model {

struct Constants {
    std::string defaultJVMArguments;
    std::string defaultGameDirectory;
    std::string defaultJavaExecutable;
};

}  // namespace model
