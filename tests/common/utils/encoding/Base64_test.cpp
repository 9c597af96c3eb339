/*
 * Checks Base64 encoding and strict decoding, where decodeBase64 gives an empty optional for text
 * it refuses.
 */
#include "common/src/utils/encoding/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The test vectors of RFC 4648, section 10.
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(encoding::encodeBase64(plain), encoded);
        EXPECT_EQ(encoding::decodeBase64(encoded), plain) << encoded;
    }
    // The length is given because the first byte is zero, at which a plain C string would end.
    const std::string binary("\x00\xff\x10\x80", 4);
    EXPECT_EQ(encoding::decodeBase64(encoding::encodeBase64(binary)), binary);
}

TEST(Base64, RefusesTextThatIsNotCanonicalBase64) {
    // Missing or misplaced padding, joined texts, white space and the URL alphabet's "-" and "_"
    // are all refused.
    for (const char* text :
         {"Zm9", "Zm9v!", "Zm9=v", "====", "Zg==Zg==", " Zm9v", "Zm9v\n", "Zm-_"}) {
        EXPECT_FALSE(encoding::decodeBase64(text).has_value()) << text;
    }
}

}  // namespace
