// The bootstrap program's entry; the helper mode shows the progress dialog
// for the bootstrap process that started it.
#include <string>
#include <vector>

#include "application/bootstrap/BootstrapMain.h"
#include "application/bootstrap/HelperProgressWindow.h"
#include "common/src/utils/filesystem/default_filesystem.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == bootstrap::kProgressWindowSwitch) {
        return bootstrap::runProgressDialog();
    }
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return bootstrap::bootstrapMain(std::move(arguments), bootstrap::queryProcessFacts(),
                                    vantor::filesystem::default_bootstrap_filesystem());
}
