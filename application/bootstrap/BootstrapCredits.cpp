#include "application/bootstrap/BootstrapCredits.h"

#include "common/src/reflection/Json.h"

namespace bootstrap {

void registerCreditsTypes() {
    // Describing the records is done by their first type query.
    static_cast<void>(reflection::typeInfo<Credits>());
}

const Credits& bootstrapCredits() {
    static const Credits credits = Credits::addCoreLibraries();
    return credits;
}

std::string creditsJson() {
    return reflection::writeJsonText(reflection::toJson(bootstrapCredits()));
}

}  // namespace bootstrap
