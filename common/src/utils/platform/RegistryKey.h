#pragma once
// One key of the registry (on Linux: of the per-user store that stands in for
// it, a JSON file under $XDG_CONFIG_HOME). Owned by one thread; the key is
// closed when the object goes. Names and texts are UTF-16.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Root indexes of the registry root table.
enum RegistryRoot : int {
    kClassesRoot = 0,
    kCurrentConfig = 1,
    kCurrentUser = 2,
    kLocalMachine = 3,
    kUsers = 4,
};

class RegistryKey {
public:
    enum class Access {
        Read,       // the key must exist
        ReadWrite,  // the key is created when missing
    };

    // A root index outside the table throws std::out_of_range; any other
    // failure leaves the key not open.
    RegistryKey(int root, std::u16string subkey, Access access = Access::Read);
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool isOpen() const;

    // The string value, at most `maxLength` UTF-16 units including its
    // terminating zero. Empty when the key is not open, the value is missing
    // or does not fit (both logged as errors).
    std::u16string readString(std::u16string_view name, std::size_t maxLength) const;
    // The raw bytes of a value, when it is there and has at most maxBytes.
    std::optional<std::string> readBinary(std::u16string_view name, std::size_t maxBytes) const;

    // Need Access::ReadWrite; false (logged) on failure.
    bool writeString(std::u16string_view name, std::u16string_view value);
    bool writeBinary(std::u16string_view name, std::string_view bytes);

private:
    int root_;
    std::u16string subkey_;
    Access access_;
    void* handle_ = nullptr;  // the Windows key handle; on Linux set while open
};

}  // namespace platform
