#pragma once
// Seals the message part of sensitive lines for the maker's public key, so
// that only the holder of the matching secret key can read it. Any thread may
// seal; implementations do their own locking.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace logging {

// What a sensitive line carries when its message could not be sealed: it is
// never written in the clear.
inline constexpr std::string_view kSealFailedText = "[DATA SAVE FAILED]";
// Starts every sealed message.
inline constexpr std::string_view kSealedPrefix = "[DATA]";

class SensitiveSealer {
public:
    virtual ~SensitiveSealer() = default;
    // "[DATA]" followed by lower-case hexadecimal, or nothing when it failed
    // (the next call tries again).
    virtual std::optional<std::string> seal(std::string_view message) = 0;
};

// The recipient key the build was configured with (64 hexadecimal characters).
std::string_view defaultRecipientPublicKey();

// This build's sealer for a recipient key given as 64 hexadecimal characters.
// A build without a cryptography library gets one that always fails.
std::unique_ptr<SensitiveSealer> makeSensitiveSealer(std::string_view recipientPublicKeyHex);

}  // namespace logging
