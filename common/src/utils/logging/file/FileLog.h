#pragma once
// The log file of a process ("launcher_log.txt" in the work directory). Set
// up once by the thread that starts the deliverable, before other threads log.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"

namespace logging {

// Creates the file's parent folders, opens the file (emptied unless
// `append`), makes it the current log's sink (buffered lines first) and the
// process's file writer, and marks a logger as installed. A file that cannot
// be opened loses its lines without a report: there is nowhere to report to.
void setupFileLog(vantor::filesystem::base_filesystem& filesystem,
                  const vantor::filesystem::path& file, bool append);

}  // namespace logging
