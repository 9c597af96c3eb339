#pragma once
// Constant tables from number to name, shared by the error reports and the
// registry code; immutable, any thread.

#include "common/src/utils/logging/LogTypes.h"

#include <optional>
#include <string_view>

namespace tables {

// "startup" (0) to "tarvelundservices" (17); nothing outside the table.
std::optional<std::string_view> logCategoryName(int number);
std::optional<std::string_view> logCategoryName(logging::LogCategory category);

// The level of a breadcrumb as error reports record it: "debug" (0),
// "info", "warning", "error", "exception" (4); nothing outside the table.
std::optional<std::string_view> reportLevelName(int number);

inline constexpr int kRegistryRootCount = 5;

// "HKEY_CLASSES_ROOT" (0), "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER",
// "HKEY_LOCAL_MACHINE", "HKEY_USERS" (4). An index outside the table is a
// programming error: std::out_of_range.
std::string_view registryRootName(int index);

}  // namespace tables
