#include "bench/model_sync/LauncherRun.h"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/model_sync/MainPage.h"
#include "bench/model_sync/MarkerLog.h"
#include "common/src/utils/logging/LogDestinations.h"
#include "launcher/application/entry/LauncherMain.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/launcher/cef_ui/bridge_pages/SanitizedWebProcesses.h"

namespace model_sync_bench {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMainWindowOpened = "Main window has been opened";
// The page's handler names each change it sees in a console line.
constexpr const char* kMarker = "model-sync-bench ";

// Milliseconds since the epoch on the wall clock, the clock a page's
// performance.timeOrigin is on.
double wallClockMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The page's record of its first contentful paint, as "origin paint" (the
// page's time origin on the wall clock, the paint after it); empty before it.
constexpr const char* kFirstPaintScript =
    "(function () { var p = performance.getEntriesByName('first-contentful-paint')[0]; "
    "return p ? String(performance.timeOrigin) + ' ' + String(p.startTime) : ''; })()";

constexpr const char* kPageReadyScript =
    "typeof TVLauncher === 'object' && window.appData && appData.versions ? 'ready' : ''";

// Names each marked change the page's "coreEvent.versions" handler sees in
// a console line, which comes back to this process's log. The page's own
// handlers were added at its start, so they run first: the time includes
// their work, as a user would wait for it.
constexpr const char* kListenerScript =
    "(function () { var seen = {}; "
    "window.addEventListener('coreEvent.versions', function () { "
    "var channels = appData.versions.availableChannels || []; "
    "var mark = channels.length === 1 ? String(channels[0]) : ''; "
    "if (mark.indexOf('model-sync-bench ') !== 0 || seen[mark]) { return; } "
    "seen[mark] = true; console.log(mark + ' seen.'); }); return 'listening'; })()";

std::string markOf(int change) {
    return kMarker + std::to_string(change);
}

class Probe {
public:
    Probe(MarkerLog& log, const RunSettings& settings, double runStartedMs, RunResults& results)
        : log_(log), settings_(settings), runStarted_(runStartedMs), results_(results) {}

    void run() {
        if (!log_.waitFor(kMainWindowOpened, 60s)) {
            fail("the main window never opened");
        } else if (readFirstPaint() && settings_.changes > 0 && preparePage()) {
            timeChanges();
        }
        // Ends the launcher's run, whatever happened before.
        closeAllWindows();
    }

private:
    void fail(const std::string& what) {
        if (results_.error.empty()) {
            results_.error = what;
        }
    }

    // Asks until the answer is not empty, a short while apart.
    std::optional<std::string> poll(const char* script, std::chrono::seconds failsafe) {
        const auto deadline = std::chrono::steady_clock::now() + failsafe;
        while (std::chrono::steady_clock::now() < deadline && !log_.closed()) {
            auto value = evaluateInMainPage(script, 2s);
            if (value && !value->empty()) {
                return value;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    bool readFirstPaint() {
        auto value = poll(kFirstPaintScript, 60s);
        double origin = 0;
        double paint = 0;
        std::istringstream in(value.value_or(""));
        if (!(in >> origin >> paint)) {
            fail("the main page reported no first contentful paint");
            return false;
        }
        results_.navigationStart = origin - runStarted_;
        results_.firstPaint = origin + paint - runStarted_;
        return true;
    }

    bool preparePage() {
        if (!poll(kPageReadyScript, 60s)) {
            fail("the main page never had TVLauncher and appData");
            return false;
        }
        if (evaluateInMainPage(kListenerScript, 10s).value_or("") != "listening") {
            fail("the page's listener could not be added");
            return false;
        }
        return true;
    }

    void timeChanges() {
        std::vector<std::string> channels;
        {
            ModelDataStore<model::Versions>::Accessor versions;
            channels = versions.read().availableChannels;
        }
        for (int change = 1; change <= settings_.changes; ++change) {
            const double written = steadyMs();
            {
                ModelDataStore<model::Versions>::Accessor versions;
                versions.write().availableChannels = {markOf(change)};
            }
            if (!log_.waitFor(markOf(change) + " seen.", 10s)) {
                fail("the page never saw change " + std::to_string(change));
                break;
            }
            results_.changes.push_back(steadyMs() - written);
        }
        ModelDataStore<model::Versions>::Accessor versions;
        versions.write().availableChannels = channels;
    }

    MarkerLog& log_;
    const RunSettings& settings_;
    double runStarted_;
    RunResults& results_;
};

// WebKit's processes outlive the browser a little; the start ends when they
// have, so that the next one does not share the machine with them.
void awaitDescendants(std::chrono::seconds failsafe) {
    const auto deadline = std::chrono::steady_clock::now() + failsafe;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t ended = ::waitpid(-1, nullptr, WNOHANG);
        if (ended < 0 && errno == ECHILD) {
            return;
        }
        if (ended <= 0) {
            std::this_thread::sleep_for(10ms);
        }
    }
}

void writeResults(const std::filesystem::path& file, const RunResults& results) {
    std::ofstream out(file);
    out.precision(6);
    out << std::fixed;
    out << "first-paint " << results.firstPaint << "\n";
    out << "navigation-start " << results.navigationStart << "\n";
    for (double change : results.changes) {
        out << "change " << change << "\n";
    }
    if (!results.error.empty()) {
        out << "error " << results.error << "\n";
    }
}

}  // namespace

int runMeasuredLauncher(const RunSettings& settings) {
    // WebKit's processes become this one's children when their parents end.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    bridge_page_test::prepareWebProcessEnvironment();
    MarkerLog log(settings.folder / "launcher_log.txt", {kMainWindowOpened, kMarker});
    logging::setupCustomLog([&log](std::string_view line) { log.write(line); });
    launcher_entry::onCoreLibraryLoaded();
    RunResults results;
    if (!launcher_entry::setLauncherType(settings.launcherType.c_str())) {
        results.error = "unknown launcher type " + settings.launcherType;
        writeResults(settings.folder / "results.txt", results);
        return 2;
    }
    if (const char* manifest = std::getenv("VANTOR_UPDATE_MANIFEST_URL")) {
        launcher_entry::setUpdateManifestUrl(manifest);
    }
    const std::string work = settings.work.string();
    const double started = wallClockMs();
    std::thread probe([&] { Probe(log, settings, started, results).run(); });
    const int code = launcher_entry::runLauncher(work.c_str(), "", "");
    log.close();
    probe.join();
    awaitDescendants(30s);
    if (code != 0 && results.error.empty()) {
        results.error = "the launcher run ended with " + std::to_string(code);
    }
    writeResults(settings.folder / "results.txt", results);
    // The log's sink refers to this frame's log.
    logging::restoreFileLog();
    return results.error.empty() ? code : 1;
}

RunResults readRunResults(const std::filesystem::path& folder) {
    RunResults results;
    std::ifstream in(folder / "results.txt");
    if (!in) {
        results.error = "the run wrote no results";
        return results;
    }
    std::string key;
    while (in >> key) {
        if (key == "first-paint") {
            in >> results.firstPaint;
        } else if (key == "navigation-start") {
            in >> results.navigationStart;
        } else if (key == "change") {
            double change = 0;
            in >> change;
            results.changes.push_back(change);
        } else if (key == "error") {
            std::getline(in >> std::ws, results.error);
        } else {
            results.error = "unreadable results: " + key;
            break;
        }
    }
    return results;
}

}  // namespace model_sync_bench
