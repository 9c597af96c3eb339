#pragma once
// The texts a failed legacy account or security question operation gives the
// page as its error. Plain constants; any thread.

#include <cstdint>
#include <string>

namespace controller::account_errors {

inline constexpr const char* kInvalidResponse = "INVALID_RESPONSE";
inline constexpr const char* kInvalidCredentials = "INVALID_CREDENTIALS";
inline constexpr const char* kConnectionOffline = "CONNECTION_OFFLINE";
inline constexpr const char* kNoUserSelected = "NO_USER_SELECTED";
inline constexpr const char* kNoSuchUser = "NO_SUCH_USER";
inline constexpr const char* kQuestionsNotReady = "QUESTIONS_NOT_READY";
inline constexpr const char* kResultIndeterminate = "RESULT_INDETERMINATE";
inline constexpr const char* kInvalidAnswers = "INVALID_ANSWERS";
inline constexpr const char* kConnectionFailed = "CONNECTION_FAILED";
// Every code above, for whoever must know them all (the pages' sentences).
inline constexpr const char* kAll[] = {
    kInvalidResponse,   kInvalidCredentials,  kConnectionOffline, kNoUserSelected,  kNoSuchUser,
    kQuestionsNotReady, kResultIndeterminate, kInvalidAnswers,    kConnectionFailed};

// The code of an authentication service outcome (0 success, 1 unreadable
// answer, 2 refused credentials, anything else offline). True, with the code
// written into `error`, when the outcome is a failure; `error` is left alone
// otherwise.
inline bool errorTextForEndpointStatus(std::int32_t status, std::string& error) {
    switch (status) {
        case 0:
            return false;
        case 1:
            error = kInvalidResponse;
            return true;
        case 2:
            error = kInvalidCredentials;
            return true;
        default:
            error = kConnectionOffline;
            return true;
    }
}

}  // namespace controller::account_errors
