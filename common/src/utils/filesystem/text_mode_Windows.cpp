#include "common/src/utils/filesystem/text_mode.h"

namespace vantor::filesystem {

void normalize_text_read(std::string&) {}

}  // namespace vantor::filesystem
