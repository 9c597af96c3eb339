#include "tests/launcher/cef_ui/bridge_pages/SanitizedWebProcesses.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace bridge_page_test {
namespace {

// The file of the loaded library that defines the symbol; empty for none.
std::string libraryDefining(const char* symbol) {
    void* address = dlsym(RTLD_DEFAULT, symbol);
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

}  // namespace

void prepareWebProcessEnvironment() {
    std::string preload;
    for (const char* symbol : {"__asan_init", "__ubsan_handle_add_overflow"}) {
        std::string library = libraryDefining(symbol);
        if (!library.empty() && library.find(".so") != std::string::npos &&
            preload.find(library) == std::string::npos) {
            preload += (preload.empty() ? "" : " ") + library;
        }
    }
    if (preload.empty()) {
        return;
    }
    // This process read its own options at start; these reach only children.
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
}

}  // namespace bridge_page_test
