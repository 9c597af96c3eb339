#pragma once

#include "common/src/utils/filesystem/path.h"

// The process tests' child program as this platform names it.
vantor::filesystem::path processChildPath();
