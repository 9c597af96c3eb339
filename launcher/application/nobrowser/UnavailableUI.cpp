// The process UI of a core built without its browser shell: it says so and
// ends the run with a failure instead of pretending to show a window.

#include "common/src/utils/logging/Log.h"
#include "launcher/core/ui/UIFactory.h"

namespace ui {

namespace {

class UnavailableUI final : public UI {
public:
    void showMainWindow() override {}
    bool isSubprocess() override { return false; }
    std::int32_t initialize(std::shared_ptr<controller::LauncherController>) override {
        LOG_ERROR(startup) << "No browser shell in this build";
        return 3;
    }
    std::int32_t run() override { return 0; }
};

}  // namespace

std::unique_ptr<UI> createProcessUI(vantor::filesystem::base_filesystem&, int, char**) {
    return std::make_unique<UnavailableUI>();
}

}  // namespace ui
