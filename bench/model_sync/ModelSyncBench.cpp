// Times the launcher's pages as a user meets them, on a private Xvfb display
// this program starts, against the local services on 127.0.0.1:
//
//   model_sync_bench [--changes N] [--starts N] [--launcher-type tarvelund|quellmar|unified]
//                    [--keep]
//
// Each start (default 5) is a process of its own that runs the core's
// launcher run and reads the main page's first contentful paint (the page's
// own paint timing entry) against the moment the run began. The first start
// then writes the "versions" store N times (default 1000), one change at a
// time, each timed from the write until the page's "coreEvent.versions"
// handler has seen it and its console line about it is back in the launcher's
// log (so the handler's own moment lies within). Prints every start, the
// median and 95th percentile of the changes, and the median first paint.
// Aims: median change under 40 ms, first paint under 1 s. --keep keeps the
// starts' logs.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/model_sync/LauncherRun.h"
#include "tests/fixtures/local_services_process/LocalServicesProcess.h"
#include "tests/fixtures/xvfb/XvfbDisplay.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using model_sync_bench::RunResults;

struct Options {
    int changes = 1000;
    int starts = 5;
    std::string type = "tarvelund";
    bool keep = false;  // keeps the folder with the starts' logs
    // Set in the started processes: the folder of their one run.
    std::string runFolder;
    std::string workFolder;
};

int usage(const std::string& problem) {
    std::fprintf(stderr,
                 "model_sync_bench: %s\nusage: model_sync_bench [--changes N] [--starts N] "
                 "[--launcher-type tarvelund|quellmar|unified] [--keep]\n",
                 problem.c_str());
    return 2;
}

bool readOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--keep") {
            options.keep = true;
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        const std::string value = argv[++i];
        if (name == "--changes" || name == "--starts") {
            char* end = nullptr;
            const long number = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || number < (name == "--changes" ? 0 : 1) || number > 100000) {
                return false;
            }
            (name == "--changes" ? options.changes : options.starts) = static_cast<int>(number);
        } else if (name == "--launcher-type") {
            options.type = value;
        } else if (name == "--run-folder") {
            options.runFolder = value;
        } else if (name == "--work-folder") {
            options.workFolder = value;
        } else {
            return false;
        }
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Nearest rank.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

void setVariable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

// Runs this program once more for one measured start; its exit code.
int startOnce(const fs::path& program, const Options& options, const fs::path& runFolder,
              const fs::path& work, int changes) {
    const std::vector<std::string> arguments = {
        program.string(),   "--launcher-type",       options.type,
        "--changes",        std::to_string(changes), "--run-folder",
        runFolder.string(), "--work-folder",         work.string()};
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int measure(const Options& options) {
    const std::string display = test_fixtures::ensureXvfbDisplay();
    const fs::path root =
        fs::temp_directory_path() / ("model_sync_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // One user's folders for every start, as a user's own starts share them.
    for (const char* part : {"config", "data", "cache", "runtime", "work"}) {
        fs::create_directories(root / part);
    }
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setVariable("XDG_CONFIG_HOME", (root / "config").string());
    setVariable("XDG_DATA_HOME", (root / "data").string());
    setVariable("XDG_CACHE_HOME", (root / "cache").string());
    setVariable("XDG_RUNTIME_DIR", (root / "runtime").string());
    setVariable("GDK_BACKEND", "x11");
    setVariable("NO_AT_BRIDGE", "1");
    setVariable("VANTOR_NO_DIALOGS", "1");
    // A sanitizer build's starts are timed, not checked for leaks: what the
    // desktop libraries keep until exit would fail every start.
    setVariable("ASAN_OPTIONS", "detect_leaks=0");

    vantor::test::LocalServicesProcess services(LOCAL_SERVICES_PROGRAM, root / "state",
                                                {"--game-jar", TEST_GAME_JAR, "--data-mb", "2"});
    if (!services.waitForReady()) {
        std::fprintf(stderr, "the local services did not start: %s\n",
                     services.readyLine().c_str());
        return 1;
    }
    for (const auto& [name, value] : services.environment()) {
        setVariable(name, value);
    }
    std::printf("display %s, launcher type %s, %d starts, %d changes\n", display.c_str(),
                options.type.c_str(), options.starts, options.changes);

    const fs::path program = fs::canonical("/proc/self/exe");
    std::vector<double> firstPaints;
    RunResults timed;
    for (int start = 1; start <= options.starts; ++start) {
        const fs::path folder = root / ("start-" + std::to_string(start));
        fs::create_directories(folder);
        const int changes = start == 1 ? options.changes : 0;
        const int code = startOnce(program, options, folder, root / "work", changes);
        RunResults results = model_sync_bench::readRunResults(folder);
        if (code != 0 || !results.error.empty()) {
            std::fprintf(stderr, "start %d failed (exit code %d): %s\nits log: %s\n", start, code,
                         results.error.c_str(), (folder / "launcher_log.txt").c_str());
            return 1;
        }
        std::printf(
            "start %d: page navigation began %.0f ms, first contentful paint %.0f ms "
            "after the run began\n",
            start, results.navigationStart, results.firstPaint);
        firstPaints.push_back(results.firstPaint);
        if (start == 1) {
            timed = std::move(results);
        }
    }

    if (!timed.changes.empty()) {
        const std::vector<double>& times = timed.changes;
        std::printf(
            "%zu changes of the \"versions\" store, write to the \"coreEvent.versions\" "
            "handler (its console line back):\n  median %.2f ms, 95th percentile %.2f ms, "
            "slowest %.2f ms (aim: median under 40 ms)\n",
            times.size(), median(times), percentile(times, 0.95),
            *std::max_element(times.begin(), times.end()));
    }
    std::printf(
        "median first paint after the launcher run began: %.3f s over %d starts "
        "(aim: under 1 s)\n",
        median(firstPaints) / 1000, options.starts);
    if (options.keep) {
        std::printf("the starts' logs: %s\n", root.c_str());
    } else {
        fs::remove_all(root);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!readOptions(argc, argv, options)) {
        return usage("unknown or incomplete option");
    }
    if (!options.runFolder.empty()) {
        return model_sync_bench::runMeasuredLauncher(
            {options.runFolder, options.workFolder, options.type, options.changes});
    }
    return measure(options);
}
