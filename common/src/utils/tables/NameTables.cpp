/*
 * Turns numbers into names by array position. Log categories and report levels share a lookup that
 * answers nullopt outside the table, while registry roots throw, so callers of the former must
 * handle a missing name.
 */
#include "common/src/utils/tables/NameTables.h"

#include <array>
#include <stdexcept>
#include <string>

namespace tables {
namespace {

// The position is the number: inserting or reordering names changes what existing numbers mean.
constexpr std::array<std::string_view, 18> kLogCategories = {
    "startup",   "shutdown", "auth",   "messaging", "game",      "network",
    "analytics", "product",  "skins",  "thread",    "modeldata", "config",
    "xboxlive",  "test",     "update", "file",      "parsing",   "tarvelundservices"};

constexpr std::array<std::string_view, 5> kReportLevels = {"debug", "info", "warning", "error",
                                                           "exception"};

// The size comes from the header's count. If the count grows without a new name here, the last
// entry is silently empty.
constexpr std::array<std::string_view, kRegistryRootCount> kRegistryRoots = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
    "HKEY_USERS"};

template <std::size_t N>
std::optional<std::string_view> lookUp(const std::array<std::string_view, N>& table, int number) {
    if (number < 0 || static_cast<std::size_t>(number) >= N) {
        return std::nullopt;
    }
    return table[static_cast<std::size_t>(number)];
}

}  // namespace

std::optional<std::string_view> logCategoryName(int number) {
    return lookUp(kLogCategories, number);
}

std::optional<std::string_view> logCategoryName(logging::LogCategory category) {
    // The enumerators' values must follow the order of kLogCategories, since the value is used
    // directly as the index.
    return lookUp(kLogCategories, static_cast<int>(category));
}

std::optional<std::string_view> reportLevelName(int number) {
    return lookUp(kReportLevels, number);
}

std::string_view registryRootName(int index) {
    if (index < 0 || index >= kRegistryRootCount) {
        throw std::out_of_range("registry root index " + std::to_string(index));
    }
    return kRegistryRoots[static_cast<std::size_t>(index)];
}

}  // namespace tables
