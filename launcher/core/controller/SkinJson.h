#pragma once
// How the skins code reads JSON from its file and the account API: a key the
// record does not know is a warning, every other problem fails the read. Any
// thread.

#include "common/src/reflection/Json.h"
#include "common/src/reflection/JsonText.h"
#include "common/src/utils/logging/Log.h"

#include <string>

namespace controller {

template <typename T>
bool readSkinsJson(T& value, const std::string& text) {
    reflection::ErrorContext errors;
    reflection::readJsonText(value, text, errors);
    bool failed = false;
    for (const auto& error : errors.errors()) {
        if (error.kind == reflection::ErrorKind::UnknownKey) {
            LOG_WARNING(skins) << error.path() << ": " << error.message();
        } else {
            LOG_BREADCRUMB(Error, skins) << error.path() << ": " << error.message();
            failed = true;
        }
    }
    if (failed) {
        LOG_ERROR(skins) << "Failed to parse json string";
        // The text may carry personal values: sealed.
        LOG_SENSITIVE(Debug) << "JSON: " << text;
    }
    return !failed;
}

}  // namespace controller
