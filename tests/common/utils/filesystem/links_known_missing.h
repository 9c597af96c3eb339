#pragma once
// Whether this system is known to make no symbolic links (Wine 8), so that a
// link test may skip there. Everywhere else a link that cannot be made is a
// failure.

namespace vantor::filesystem::testing {

bool links_known_missing();

}  // namespace vantor::filesystem::testing
