#pragma once
// The JSON names of the release-selection strategy, as the profiles and
// settings files store it.

#include "common/src/reflection/Reflection.h"
#include "common/src/vashel/ReleaseSelection.h"

VANTOR_REFLECT_ENUM(vashel::SelectionStrategy, "SelectionStrategy", STABLE_VERSIONS, SNAPSHOTS,
                    CONTROLLED_EXPERIMENT)
