#pragma once
// A registry key of one test's own under HKEY_CURRENT_USER, removed at the
// end (Linux: a store file in a fresh folder named by XDG_CONFIG_HOME).

#include <string>

class TestRegistryPlace {
public:
    TestRegistryPlace();
    ~TestRegistryPlace();
    TestRegistryPlace(const TestRegistryPlace&) = delete;
    TestRegistryPlace& operator=(const TestRegistryPlace&) = delete;

    // "Software\VantorTests\<unique>"
    const std::u16string& subkey() const { return subkey_; }

private:
    std::u16string subkey_;
    std::string folder_;
};
