// Identity-service texts: token and relying-party answers (whose lifetimes the
// sign-in adds to the current time), the stored tokens, form bodies and
// redirect addresses. Encoding and decoding must give back what they were
// given.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include <string>
#include <string_view>

#include "launcher/core/io/xal/platform/IdentityProtocol.h"
#include "tests/fuzz/support/FuzzSupport.h"

namespace {

using namespace xalplatform::identity;
using Clock = std::chrono::steady_clock;

using fuzzing::require;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (auto answer = parseTokenAnswer(text)) {
        volatile auto expiry = (Clock::now() + answer->expiresIn).time_since_epoch().count();
        (void)expiry;
        require(
            refreshTokenFromStored(storedTokensText(answer->refreshToken)) == answer->refreshToken,
            "the stored refresh token reads back otherwise");
    }
    if (auto token = parseRelyingPartyAnswer(text)) {
        volatile auto expiry = (Clock::now() + token->second).time_since_epoch().count();
        (void)expiry;
    }
    if (auto stored = refreshTokenFromStored(text)) {
        require(refreshTokenFromStored(storedTokensText(*stored)) == *stored,
                "a stored refresh token does not survive storing again");
    }

    require(percentDecode(percentEncode(text)) == text, "percent-encoding loses bytes");
    const auto fields = formDecode(text);
    require(formDecode(formEncode(fields)) == fields, "a form body does not survive re-encoding");
    queryParameter(text, "code");
    queryParameter(text, "state");
    queryParameter(text, "error");
    return 0;
}
