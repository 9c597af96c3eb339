/*
 * Computes SHA-1 through OpenSSL's EVP interface and checks or normalizes digest text. A Sha1 sets
 * up its context on construction, takes update() calls in the order of the data and is finished
 * once by hexDigest(); sha1Hex() runs that sequence for a single buffer.
 */
#include "common/src/vashel/Sha1.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace vashel {

// Defined here so that the header needs no OpenSSL include. EVP_MD_CTX_free() accepts null, so the
// destructor also copes with a failed allocation.
struct Sha1::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha1::Sha1() : context_(std::make_unique<Context>()) {
    if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha1(), nullptr) != 1) {
        throw std::runtime_error("SHA-1 digest is not available");
    }
}

// Defaulted here, where Context is complete, because unique_ptr needs the full type to delete it.
Sha1::~Sha1() = default;

void Sha1::update(std::string_view bytes) {
    EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

std::string Sha1::hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->md, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half goes first: byte 0xa9 becomes "a9".
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0f]);
    }
    return text;
}

std::string sha1Hex(std::string_view bytes) {
    Sha1 sha1;
    sha1.update(bytes);
    return sha1.hexDigest();
}

}  // namespace vashel

namespace vashel {

bool is_sha1_hex(std::string_view text) {
    if (text.size() != 40) {
        return false;
    }
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !letter) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> normalized_sha1(std::string_view text) {
    if (!is_sha1_hex(text)) {
        return std::nullopt;
    }
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

}  // namespace vashel
