/*
 * Builds the subkey from a random number and the process id, so tests running side by side hardly
 * collide, and deletes its tree at the end.
 */
#include "tests/common/utils/platform/TestRegistryPlace.h"

#include <windows.h>

#include <random>

TestRegistryPlace::TestRegistryPlace() {
    std::random_device random;
    std::string unique = std::to_string(random()) + std::to_string(GetCurrentProcessId());
    subkey_ = u"Software\\VantorTests\\" + std::u16string(unique.begin(), unique.end());
}

TestRegistryPlace::~TestRegistryPlace() {
    RegDeleteTreeW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(subkey_.c_str()));
}
