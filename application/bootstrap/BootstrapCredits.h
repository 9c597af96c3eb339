#pragma once
// The open-source notices of the libraries compiled into the bootstrap, which
// it hands to the core. Made once on first use (thread-safe), then read-only.

#include <string>

#include "common/src/utils/buildinfo/Credits.h"

namespace bootstrap {

// Makes sure the credits records are described before their first use.
void registerCreditsTypes();

// The common libraries' notices, then the network libraries' (which repeat
// some and so add nothing).
const Credits& bootstrapCredits();

// The list as JSON text of the {"libraries": [...]} form.
std::string creditsJson();

}  // namespace bootstrap
