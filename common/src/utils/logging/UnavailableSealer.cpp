// The cross-compiled Windows build carries no cryptography library, so it has
// nothing to seal with: sensitive messages there are always dropped.
#include "common/src/utils/logging/SensitiveSealer.h"

namespace logging {
namespace {

class UnavailableSealer : public SensitiveSealer {
public:
    std::optional<std::string> seal(std::string_view) override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<SensitiveSealer> makeSensitiveSealer(std::string_view) {
    return std::make_unique<UnavailableSealer>();
}

}  // namespace logging
