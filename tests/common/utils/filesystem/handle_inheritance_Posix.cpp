/*
 * Answers true when the stream's descriptor lacks FD_CLOEXEC; a failed fcntl() gives -1, hence
 * false.
 */
#include <fcntl.h>

#include <cstdio>

#include "tests/common/utils/filesystem/handle_inheritance.h"

namespace vantor::filesystem::testing {

bool inherited_by_children(file_handle handle) {
    return (::fcntl(::fileno(handle), F_GETFD) & FD_CLOEXEC) == 0;
}

}  // namespace vantor::filesystem::testing
