#pragma once
// Every regular file below a folder as files to publish, with their
// executable bit, in a stable order. Links are followed.
//
// Threads: any thread; nothing is shared.

#include <filesystem>
#include <vector>

#include "tests/fixtures/content_service/ContentService.h"

namespace local_services {

std::vector<vantor::test::PublishedFile> filesBelow(const std::filesystem::path& folder);

}  // namespace local_services
