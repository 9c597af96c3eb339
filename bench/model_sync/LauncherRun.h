#pragma once
// One launcher run in this process, measured: the core's launcher run on
// the calling thread (it becomes the UI thread), and a probe thread that
// reads the main page's first paint and then times page model changes
// through to the page's handler of their "coreEvent." event, then closes the
// windows so the run ends. The figures go to a results file the bench's
// first process reads (see RunResults).
//
// Threads: the caller's thread, once per process (the launcher's run is).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace model_sync_bench {

struct RunSettings {
    std::filesystem::path folder;  // the run's log and results
    std::filesystem::path work;    // the launcher's work folder
    std::string launcherType;      // "tarvelund", "quellmar" or "unified"
    int changes = 0;               // how many model changes to time
};

struct RunResults {
    // Milliseconds after the run began (the page's clock against this
    // process's, both the machine's wall clock); negative: not seen.
    double firstPaint = -1;
    double navigationStart = -1;  // the main page's time origin
    // Milliseconds from each store write until the page's handler's console
    // line about it reached this process's log: the handler ran before.
    std::vector<double> changes;
    std::string error;  // empty when every step worked
};

// Runs and writes `folder`/results.txt; the exit code is the launcher run's
// (non-zero also when a step failed).
int runMeasuredLauncher(const RunSettings& settings);

// Reads what a run wrote; the error is set when the file is missing or bad.
RunResults readRunResults(const std::filesystem::path& folder);

}  // namespace model_sync_bench
