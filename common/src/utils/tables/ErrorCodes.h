#pragma once
// Error texts that operations hand to the user interface so that the pages
// can tell the cases apart; the text is the code.

#include <string_view>

namespace error_codes {

inline constexpr std::string_view CONNECTION_FAILED = "CONNECTION_FAILED";
inline constexpr std::string_view CONNECTION_OFFLINE = "CONNECTION_OFFLINE";
inline constexpr std::string_view INVALID_ANSWERS = "INVALID_ANSWERS";
inline constexpr std::string_view INVALID_CREDENTIALS = "INVALID_CREDENTIALS";
inline constexpr std::string_view INVALID_RESPONSE = "INVALID_RESPONSE";
inline constexpr std::string_view NO_SUCH_USER = "NO_SUCH_USER";
inline constexpr std::string_view NO_USER_SELECTED = "NO_USER_SELECTED";
inline constexpr std::string_view QUESTIONS_NOT_READY = "QUESTIONS_NOT_READY";
inline constexpr std::string_view RESULT_INDETERMINATE = "RESULT_INDETERMINATE";
inline constexpr std::string_view NO_SUCH_APPLICATION = "NO_SUCH_APPLICATION";
inline constexpr std::string_view UNABLE_TO_START_APPLICATION = "UNABLE_TO_START_APPLICATION";
// Every code above, for whoever must know them all (the pages' sentences).
inline constexpr std::string_view all[] = {
    CONNECTION_FAILED,   CONNECTION_OFFLINE,         INVALID_ANSWERS,
    INVALID_CREDENTIALS, INVALID_RESPONSE,           NO_SUCH_USER,
    NO_USER_SELECTED,    QUESTIONS_NOT_READY,        RESULT_INDETERMINATE,
    NO_SUCH_APPLICATION, UNABLE_TO_START_APPLICATION};

}  // namespace error_codes
