/*
 * Sets an open file's mode to 0600; null gives false.
 */
#include "launcher/core/io/xal/OwnerOnlyFile.h"

#include <sys/stat.h>

namespace io {

bool restrictToOwner(std::FILE* handle) {
    return handle != nullptr && ::fchmod(::fileno(handle), S_IRUSR | S_IWUSR) == 0;
}

}  // namespace io
