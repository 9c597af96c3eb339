/*
 * Supplies the semicolon that joins class path entries on Windows.
 */
#include "launcher/core/game/starter/GameCommandLine.h"

namespace tarvelund_java {

const char* classPathSeparator() {
    return ";";
}

}  // namespace tarvelund_java
