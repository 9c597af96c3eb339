#include "tests/common/utils/launchplatform/ChildPath.h"

vantor::filesystem::path processChildPath() {
    // The build runs on Linux; Wine sees its root as drive Z.
    return vantor::filesystem::path::from_native("Z:" PROCESS_CHILD);
}
