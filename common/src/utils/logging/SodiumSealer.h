#pragma once
// Sealing with libsodium. One X25519 key exchange per sealer (that is, per
// process): its ephemeral public key is the 32-byte packet that starts every
// sealed message, and its transmit key encrypts each message with
// XChaCha20-Poly1305. A sealed message is
//   "[DATA]" hex(packet[32] | nonce[20] | ciphertext[n] | tag[16])
// so n bytes become 2n + 142 characters. The nonce's last 4 bytes are the
// message id 0 and the context "Launcher" is the associated data.
// Any thread may use a sealer; the unsealing functions are pure.

#include "common/src/utils/logging/SensitiveSealer.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace logging {

class SodiumSealer : public SensitiveSealer {
public:
    explicit SodiumSealer(std::string_view recipientPublicKeyHex);
    ~SodiumSealer() override;
    std::optional<std::string> seal(std::string_view message) override;

private:
    bool establishLocked();

    std::mutex mutex_;
    std::string recipientHex_;
    bool established_ = false;
    std::array<std::uint8_t, 32> transmitKey_{};
    std::string packetHex_;
};

struct SealingKeyPair {
    std::string publicKeyHex;
    std::string secretKeyHex;
};

// A fresh recipient key pair, both halves as 64 hexadecimal characters.
SealingKeyPair generateSealingKeyPair();

// Opens a sealed message (the text from "[DATA]" on, or the hexadecimal after
// it) with the recipient's secret key; nothing when it is not readable.
std::optional<std::string> unsealMessage(std::string_view secretKeyHex, std::string_view sealed);

// A log line with its sealed message part opened; nothing when the line
// holds no sealed message or it cannot be opened with this key.
std::optional<std::string> unsealLogLine(std::string_view secretKeyHex, std::string_view line);

}  // namespace logging
