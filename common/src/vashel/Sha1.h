#pragma once
// SHA-1 digests as 40 lower-case hexadecimal characters. A Sha1 object is fed
// by one thread; the free function is safe from any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vashel {

class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    void update(std::string_view bytes);
    // The digest of everything fed so far; the object is then spent.
    std::string hexDigest();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

std::string sha1Hex(std::string_view bytes);

// Exactly 40 hexadecimal digits, in either letter case.
bool is_sha1_hex(std::string_view text);
// The digest in lower case, or nullopt when the text is not a digest.
std::optional<std::string> normalized_sha1(std::string_view text);

}  // namespace vashel
