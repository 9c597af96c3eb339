/*
 * Finds the system handle under the stream's descriptor and tests HANDLE_FLAG_INHERIT; a failed
 * query answers false, like a handle that is not inherited.
 */
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "tests/common/utils/filesystem/handle_inheritance.h"

namespace vantor::filesystem::testing {

bool inherited_by_children(file_handle handle) {
    DWORD flags = 0;
    HANDLE system = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(handle)));
    return ::GetHandleInformation(system, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
}

}  // namespace vantor::filesystem::testing
