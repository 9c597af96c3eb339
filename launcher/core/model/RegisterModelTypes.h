#pragma once
// Readies the model's JSON descriptions before the first model JSON is read:
// installs the version-file pre-read hooks. Safe to call repeatedly and from
// any thread; only the first call changes anything.

namespace model {

void registerModelTypes();

}  // namespace model
