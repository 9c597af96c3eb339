#pragma once
// What the sign-in library says to the identity service. Requests with a body
// are form-encoded (application/x-www-form-urlencoded); answers are JSON.
// {base} is the identity service address given to XalInitialize.
//
//   GET  {base}/authorize?response_type=code&client_id=C&redirect_uri=R&state=S
//        The sign-in page, shown in the application's browser window. It ends
//        by sending the browser to R?code=K&state=S, or R?error=E&state=S when
//        the user refuses. R defaults to {base}/signin/done.
//
//   POST {base}/token   grant_type=authorization_code&code=K&redirect_uri=R&client_id=C
//   POST {base}/token   grant_type=refresh_token&refresh_token=T&client_id=C
//        200 {"access_token": A, "refresh_token": T, "expires_in": seconds,
//             "user": {"id": "<64-bit decimal>", "gamertag": G,
//                      "modern_gamertag": M, "modern_gamertag_suffix": X,
//                      "unique_modern_gamertag": U}}
//        400 {"error": "invalid_grant"}: the code or refresh token is not valid
//        (any longer); the user must sign in with the page again.
//
//   POST {base}/relying_party_token   address=<address the token is for>
//        Authorization: Bearer A
//        200 {"token": "<token text>", "expires_in": seconds}
//
//   GET  {base}/gamerpic?size=N   Authorization: Bearer A
//        200: the picture's bytes (N: 0 small to 3 extra large).
//
// An access token is refreshed with the refresh token once its expires_in has
// run out; relying-party tokens are kept per address until theirs has. The
// refresh token is stored under the storage key `kTokenStorageKey` as
// {"refresh_token": T}.
//
// Stateless helpers; any thread may call them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xalplatform::identity {

inline constexpr const char* kTokenStorageKey = "xal_user_tokens";
inline constexpr std::string_view kAuthorizePath = "/authorize";
inline constexpr std::string_view kTokenPath = "/token";
inline constexpr std::string_view kRelyingPartyTokenPath = "/relying_party_token";
inline constexpr std::string_view kGamerPicturePath = "/gamerpic";
inline constexpr std::string_view kDefaultRedirectPath = "/signin/done";

// Percent-encoding of every byte but letters, digits and "-._~".
std::string percentEncode(std::string_view text);
std::string percentDecode(std::string_view text);
// name=value pairs joined by "&", both percent-encoded.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// The fields of a form body or of an address's query (the text after "?" and
// before "#"); names and values decoded.
std::vector<std::pair<std::string, std::string>> formDecode(std::string_view text);
std::optional<std::string> queryParameter(std::string_view url, std::string_view name);

struct SignedInAccount {
    std::uint64_t userId = 0;
    // Classic, modern, modern suffix, unique modern.
    std::string gamertags[4];
};

struct TokenAnswer {
    std::string accessToken;
    std::string refreshToken;
    std::chrono::seconds expiresIn{0};
    SignedInAccount account;
};

// None when the body is not a complete answer. A lifetime (expires_in) is
// cut to ten years; a negative one makes the answer incomplete.
std::optional<TokenAnswer> parseTokenAnswer(const std::string& body);
// The token and its lifetime; none when the body is not a complete answer.
std::optional<std::pair<std::string, std::chrono::seconds>> parseRelyingPartyAnswer(
    const std::string& body);

std::string storedTokensText(const std::string& refreshToken);
// None when the text is not stored tokens.
std::optional<std::string> refreshTokenFromStored(const std::string& text);

}  // namespace xalplatform::identity
