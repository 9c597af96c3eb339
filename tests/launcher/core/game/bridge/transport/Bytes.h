/*
 * Converts between hexadecimal text and raw bytes, so tests can state payloads readably; passing
 * an expected value through both functions brings its spacing and letter case to the form hex()
 * prints.
 */
#pragma once
// Byte strings written as hexadecimal text ("02 00 00 00"), for exact
// encodings in test tables.

#include <cstdio>
#include <string>

inline std::string bytes(const char* hex) {
    std::string out;
    unsigned value = 0;
    int digits = 0;
    for (const char* c = hex; *c != '\0'; ++c) {
        if (*c == ' ') {
            continue;
        }
        // Setting bit 0x20 folds upper case to lower: 'F' is 0x46, becomes 0x66, and less 0x61
        // plus 10 gives 15.
        const unsigned digit = (*c >= '0' && *c <= '9') ? *c - '0' : (*c | 0x20) - 'a' + 10;
        value = value * 16 + digit;
        if (++digits == 2) {
            out.push_back(static_cast<char>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

inline std::string hex(const std::string& data) {
    std::string out;
    char part[4];
    for (unsigned char byte : data) {
        std::snprintf(part, sizeof part, out.empty() ? "%02X" : " %02X", byte);
        out += part;
    }
    return out;
}
