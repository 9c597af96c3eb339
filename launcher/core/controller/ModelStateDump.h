#pragma once
// The diagnostic picture of every model: one JSON object with one member per
// model name, each holding that model's current value. Secrets (access,
// client and analytics tokens) are left out: the picture goes into files that
// users attach to reports.
//
// Any thread; takes one store's lock at a time, so the picture is not one
// consistent snapshot across models.

#include <json/value.h>

namespace controller {

Json::Value collectModelState();

// Removes, at any depth, every member whose name ends in "token" (letter case
// ignored).
void removeTokens(Json::Value& json);

}  // namespace controller
