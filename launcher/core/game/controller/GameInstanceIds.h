#pragma once
// The process-wide game instance ids: the first is 1, none is reused while the
// process runs. Any thread.

#include <cstdint>

std::uint32_t takeNextGameInstanceId();
