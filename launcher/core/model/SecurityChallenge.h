#pragma once
// The account service's list of security challenges: a JSON array of these.

#include <cstdint>
#include <string>
#include "common/src/reflection/Reflection.h"

struct SecurityAnswerRef : reflection::ReflectedStruct {
    std::uint64_t id = 0;
};

struct SecurityQuestion : reflection::ReflectedStruct {
    std::uint64_t id = 0;
    std::string question;
};

struct SecurityChallenge : reflection::ReflectedStruct {
    SecurityAnswerRef answer;
    SecurityQuestion question;
};

VANTOR_REFLECT_RECORD(SecurityAnswerRef, id)
VANTOR_REFLECT_RECORD(SecurityQuestion, id, question)
VANTOR_REFLECT_RECORD(SecurityChallenge, answer, question)
