/*
 * Seals messages with libsodium: a key exchange between a throwaway key pair and the recipient's
 * public key gives a transmit key, and XChaCha20-Poly1305 encrypts each message under it with a
 * fresh random nonce. The sealed text carries the throwaway public key, so the holder of the
 * recipient's secret key can derive the same key from the text alone. The exchange runs at the
 * first seal and is reused by later ones of the same sealer. Sealing and unsealing must agree on
 * the byte layout and the context text.
 */
#include "common/src/utils/logging/SodiumSealer.h"

#include <sodium.h>

#include <vector>

namespace logging {
namespace {

// A sealed message decodes to the public key, the random part of the nonce, then the ciphertext
// with its tag. A 5-byte message makes 32 + 20 + 5 + 16 = 73 bytes, written as 146 hexadecimal
// digits after the prefix.
constexpr std::size_t kPacketBytes = crypto_kx_PUBLICKEYBYTES;
constexpr std::size_t kRandomNonceBytes = 20;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Authenticated with the message but not stored in it; changing it makes lines sealed earlier
// impossible to open.
constexpr std::string_view kContext = "Launcher";

static_assert(kPacketBytes == 32);
// The last 4 nonce bytes are fixed at zero and left out of the sealed text.
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kRandomNonceBytes + 4);

std::string toHex(const std::uint8_t* data, std::size_t size) {
    // sodium_bin2hex also writes a terminating zero, which needs the extra character and is
    // removed again below.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

// Only an exact, complete hexadecimal text of the expected size decodes.
bool fromHex(std::string_view hex, std::vector<std::uint8_t>& out) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    // Succeeds with no bytes; the callers' size checks then refuse it.
    if (hex.empty()) {
        out.clear();
        return true;
    }
    out.assign(hex.size() / 2, 0);
    std::size_t written = 0;
    const char* end = nullptr;
    // The call can succeed after reading just part of the text, so the byte count and the end
    // position are checked too.
    if (sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &written, &end) !=
            0 ||
        written != out.size() || end != hex.data() + hex.size()) {
        return false;
    }
    return true;
}

bool sodiumReady() {
    // sodium_init answers 1 when the library is already set up, so repeated calls pass.
    return sodium_init() >= 0;
}

// The nonce: 20 random bytes, then the message id 0 (4 bytes).
void makeNonce(std::uint8_t* nonce) {
    randombytes_buf(nonce, kRandomNonceBytes);
    sodium_memzero(nonce + kRandomNonceBytes, 4);
}

}  // namespace

SodiumSealer::SodiumSealer(std::string_view recipientPublicKeyHex)
    : recipientHex_(recipientPublicKeyHex) {}

SodiumSealer::~SodiumSealer() {
    sodium_memzero(transmitKey_.data(), transmitKey_.size());
}

// The caller holds mutex_. After a failure established_ stays false, so the next seal tries again.
bool SodiumSealer::establishLocked() {
    if (established_) {
        return true;
    }
    std::vector<std::uint8_t> recipient;
    if (!sodiumReady() || !fromHex(recipientHex_, recipient) ||
        recipient.size() != crypto_kx_PUBLICKEYBYTES) {
        return false;
    }
    std::uint8_t packet[crypto_kx_PUBLICKEYBYTES];
    std::uint8_t ephemeralSecret[crypto_kx_SECRETKEYBYTES];
    std::uint8_t receiveKey[crypto_kx_SESSIONKEYBYTES];
    crypto_kx_keypair(packet, ephemeralSecret);
    int result = crypto_kx_client_session_keys(receiveKey, transmitKey_.data(), packet,
                                               ephemeralSecret, recipient.data());
    // Later seals need just the transmit key. Both are wiped before the result is checked, so the
    // failure path clears them as well.
    sodium_memzero(ephemeralSecret, sizeof ephemeralSecret);
    sodium_memzero(receiveKey, sizeof receiveKey);
    if (result != 0) {
        return false;
    }
    packetHex_ = toHex(packet, sizeof packet);
    established_ = true;
    return true;
}

std::optional<std::string> SodiumSealer::seal(std::string_view message) {
    std::array<std::uint8_t, 32> key;
    std::string packetHex;
    {
        // Copies the key and the packet text under the lock, so several threads can encrypt at
        // once.
        std::lock_guard guard(mutex_);
        if (!establishLocked()) {
            return std::nullopt;
        }
        key = transmitKey_;
        packetHex = packetHex_;
    }
    std::vector<std::uint8_t> box(kRandomNonceBytes + message.size() + kTagBytes);
    std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    makeNonce(nonce);
    std::copy(nonce, nonce + kRandomNonceBytes, box.begin());
    unsigned long long sealedSize = 0;
    // Ciphertext and tag go straight behind the 20 nonce bytes and fill the rest of the box
    // exactly.
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        box.data() + kRandomNonceBytes, &sealedSize,
        reinterpret_cast<const unsigned char*>(message.data()), message.size(),
        reinterpret_cast<const unsigned char*>(kContext.data()), kContext.size(), nullptr, nonce,
        key.data());
    sodium_memzero(key.data(), key.size());
    std::string sealed(kSealedPrefix);
    sealed += packetHex;
    sealed += toHex(box.data(), box.size());
    return sealed;
}

SealingKeyPair generateSealingKeyPair() {
    // Both texts are empty when the library can't start, so callers must check for that.
    if (!sodiumReady()) {
        return {};
    }
    std::uint8_t publicKey[crypto_kx_PUBLICKEYBYTES];
    std::uint8_t secretKey[crypto_kx_SECRETKEYBYTES];
    crypto_kx_keypair(publicKey, secretKey);
    SealingKeyPair pair{toHex(publicKey, sizeof publicKey), toHex(secretKey, sizeof secretKey)};
    sodium_memzero(secretKey, sizeof secretKey);
    return pair;
}

// Accepts the text with or without its prefix. The receive key on this side equals the sealer's
// transmit key, because the sealer takes the client role and this the server role.
std::optional<std::string> unsealMessage(std::string_view secretKeyHex, std::string_view sealed) {
    if (sealed.substr(0, kSealedPrefix.size()) == kSealedPrefix) {
        sealed.remove_prefix(kSealedPrefix.size());
    }
    std::vector<std::uint8_t> secret;
    std::vector<std::uint8_t> bytes;
    // The shortest accepted input is 32 + 20 + 16 = 68 bytes, an empty message; this bound keeps
    // the size subtractions below from wrapping.
    if (!sodiumReady() || !fromHex(secretKeyHex, secret) ||
        secret.size() != crypto_kx_SECRETKEYBYTES || !fromHex(sealed, bytes) ||
        bytes.size() < kPacketBytes + kRandomNonceBytes + kTagBytes) {
        return std::nullopt;
    }
    std::uint8_t publicKey[crypto_kx_PUBLICKEYBYTES];
    // The exchange mixes in both public keys, so the recipient's own is derived from its secret
    // key.
    crypto_scalarmult_base(publicKey, secret.data());
    std::uint8_t receiveKey[crypto_kx_SESSIONKEYBYTES];
    std::uint8_t transmitKey[crypto_kx_SESSIONKEYBYTES];
    int exchanged = crypto_kx_server_session_keys(receiveKey, transmitKey, publicKey, secret.data(),
                                                  bytes.data());
    sodium_memzero(secret.data(), secret.size());
    sodium_memzero(transmitKey, sizeof transmitKey);
    if (exchanged != 0) {
        return std::nullopt;
    }
    // Zero-filled, which supplies the 4 bytes the sealed text leaves out.
    std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES] = {};
    std::copy(bytes.begin() + kPacketBytes, bytes.begin() + kPacketBytes + kRandomNonceBytes,
              nonce);
    const std::uint8_t* box = bytes.data() + kPacketBytes + kRandomNonceBytes;
    std::size_t boxSize = bytes.size() - kPacketBytes - kRandomNonceBytes;
    std::string message(boxSize - kTagBytes, '\0');
    unsigned long long messageSize = 0;
    int opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(message.data()), &messageSize, nullptr, box, boxSize,
        reinterpret_cast<const unsigned char*>(kContext.data()), kContext.size(), nonce,
        receiveKey);
    sodium_memzero(receiveKey, sizeof receiveKey);
    // Fails when the key, the context or a byte of the box differs from what was sealed.
    if (opened != 0) {
        return std::nullopt;
    }
    message.resize(messageSize);
    return message;
}

std::optional<std::string> unsealLogLine(std::string_view secretKeyHex, std::string_view line) {
    static constexpr std::string_view kHeaderEnd = ")] ";
    // The first ")] " ends the header, as in "[Info: time: Http.cpp(42)] [DATA]...". The header is
    // kept and the opened message put behind it; a line that isn't sealed gives nothing.
    std::size_t headerEnd = line.find(kHeaderEnd);
    if (headerEnd == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t messageStart = headerEnd + kHeaderEnd.size();
    std::string_view message = line.substr(messageStart);
    if (message.substr(0, kSealedPrefix.size()) != kSealedPrefix) {
        return std::nullopt;
    }
    std::optional<std::string> opened = unsealMessage(secretKeyHex, message);
    if (!opened) {
        return std::nullopt;
    }
    return std::string(line.substr(0, messageStart)) + *opened;
}

// The key text is just stored here, so a malformed key shows up later, as seals that return
// nothing.
std::unique_ptr<SensitiveSealer> makeSensitiveSealer(std::string_view recipientPublicKeyHex) {
    return std::make_unique<SodiumSealer>(recipientPublicKeyHex);
}

}  // namespace logging
