/*
 * Returns the pages archive as the bytes between two external symbols, so its size is their
 * distance.
 */
#include "launcher/cef_ui/pages/PackagedResource.h"

extern "C" {
extern const unsigned char vantor_packaged_pages_begin[];
extern const unsigned char vantor_packaged_pages_end[];
}

namespace client {

PackagedResource findPackagedUiResource() {
    return {vantor_packaged_pages_begin,
            static_cast<std::size_t>(vantor_packaged_pages_end - vantor_packaged_pages_begin)};
}

}  // namespace client
