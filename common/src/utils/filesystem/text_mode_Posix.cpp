#include "common/src/utils/filesystem/text_mode.h"

#include <cstddef>

namespace vantor::filesystem {

void normalize_text_read(std::string& text) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        text[kept++] = text[i];
    }
    text.resize(kept);
}

}  // namespace vantor::filesystem
