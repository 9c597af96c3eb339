#pragma once
// The core library's packaged-pages archive: bytes that live as long as the
// library does. Any thread.

#include <cstddef>

namespace client {

struct PackagedResource {
    const void* data = nullptr;
    std::size_t size = 0;
};

// The pages zip carried by the core library itself (not by the program that
// loaded it); empty when the build carries none.
PackagedResource findPackagedUiResource();

}  // namespace client
