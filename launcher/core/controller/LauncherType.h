#pragma once
// The two process-wide values the core's exports set before the launcher runs:
// the launcher type and the update-manifest address override. Written only
// before the controller exists (from the thread that then runs the launcher)
// and read afterwards, so they take no lock.

#include <cstdint>
#include <optional>
#include <string>

namespace controller {

inline constexpr std::int32_t launcherTypeJava = 0;
inline constexpr std::int32_t launcherTypeQuellmar = 1;
inline constexpr std::int32_t launcherTypeUnified = 2;

// Stored as given, without a check; 0 until changed.
void storeLauncherType(std::int32_t type);
std::int32_t getLauncherType();

// Types 0 and 2 serve the Java game, types 1 and 2 the second game.
bool servesJavaGame(std::int32_t type);
bool servesQuellmar(std::int32_t type);

// A non-empty text becomes the override; an empty one clears it.
void setUpdateManifestUrlOverride(std::optional<std::string> url);
std::optional<std::string> getUpdateManifestUrlOverride();

}  // namespace controller
