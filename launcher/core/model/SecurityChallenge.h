#pragma once
// The account service's list of security challenges: a JSON array of these.

#include <cstdint>
#include <string>

struct SecurityAnswerRef {
    std::uint64_t id = 0;
};

struct SecurityQuestion {
    std::uint64_t id = 0;
    std::string question;
};

struct SecurityChallenge {
    SecurityAnswerRef answer;
    SecurityQuestion question;
};
