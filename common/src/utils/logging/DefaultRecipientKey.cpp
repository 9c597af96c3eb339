/*
 * Provides the log recipient's public key, which is fixed when the program is built.
 */
#include "common/src/utils/logging/SensitiveSealer.h"

#ifndef VANTOR_LOG_RECIPIENT_KEY
#error "VANTOR_LOG_RECIPIENT_KEY must be set by the build"
#endif

namespace logging {

std::string_view defaultRecipientPublicKey() {
    return VANTOR_LOG_RECIPIENT_KEY;
}

}  // namespace logging
