// What the version manager and the Java game controller hand the error
// reports: most failures send an event with a fixed text, so that the reports
// group them, and leave their detailed line as a breadcrumb; a few send their
// line itself; some send nothing.

#include "launcher/core/controller/JavaGameController.h"
#include "tests/common/utils/sentry/logsites/RecordingReceiver.h"
#include "tests/launcher/core/controller/VersionServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using controller::JavaGameController;
using model::tarvelund_java::GameVersionInfo;
using model::tarvelund_java::GameVersions;
using model::tarvelund_java::GameVersionStatus;
using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::TarvelundJavaConfiguration;

// The records one source file sent: events as sent, breadcrumbs of Error level.
struct Reports {
    std::vector<std::string> events;
    std::vector<std::string> errorBreadcrumbs;
};

// Works on the record's header: the name plus "(" is searched, so a text that merely mentions the
// file name without a bracket is not counted. The receiver's order is kept, since the tests
// compare event lists in sequence.
Reports reportsFrom(const RecordingReceiver& receiver, const std::string& sourceFile) {
    const std::string culprit = sourceFile + "(";
    Reports reports;
    for (const std::string& event : receiver.events()) {
        if (event.find(culprit) != std::string::npos) {
            reports.events.push_back(event);
        }
    }
    for (const auto& breadcrumb : receiver.breadcrumbs()) {
        // Only breadcrumbs are filtered by level; events are taken at whatever level they were
        // sent, and summaries() keeps that level visible.
        if (breadcrumb.level == 3 && breadcrumb.message.find(culprit) != std::string::npos) {
            reports.errorBreadcrumbs.push_back(breadcrumb.message);
        }
    }
    return reports;
}

// Each event as its level and its text after the header: "Error: text".
std::vector<std::string> summaries(const std::vector<std::string>& events) {
    std::vector<std::string> result;
    for (const std::string& event : events) {
        // The first colon ends the level and the first ")] " ends the header. For example "[Error:
        // A.cpp(12)] Bad id" gives "Error" from the one and "Bad id" from the other, joined as
        // "Error: Bad id".
        const auto levelEnd = event.find(':');
        const auto textStart = event.find(")] ");
        if (event.empty() || event[0] != '[' || levelEnd == std::string::npos ||
            textStart == std::string::npos) {
            // An event of another shape stays in the result instead of being dropped, so a
            // comparison fails and prints the whole event.
            result.push_back("unreadable: " + event);
            continue;
        }
        result.push_back(event.substr(1, levelEnd - 1) + ": " + event.substr(textStart + 3));
    }
    return result;
}

// Callers start the tail with "] " to pin it to the end of the header; the match then covers the
// whole text and not just its last words.
bool hasLineEndingWith(const std::vector<std::string>& lines, const std::string& tail) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.ends_with(tail); });
}

// For lines whose end varies from run to run, such as a folder path or an address with a changing
// query.
bool hasLineContaining(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

// Used where a report sent twice has to fail the test, which a plain search would not notice.
std::size_t countEndingWith(const std::vector<std::string>& lines, const std::string& tail) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(tail); }));
}

// Adds to the service fixture a builder for store entries and a way to bring the manager to rest,
// so that the logged records can be compared exactly.
class VersionErrorReports : public testing_support::VersionServiceTest {
protected:
    // Builds the entry only; nothing is written to the work folder. Without a parent the version
    // stands alone, and tests change the status or rules afterwards.
    GameVersionInfo version(const std::string& id, std::optional<std::string> parent) {
        GameVersionInfo info;
        info.id = id;
        info.type = "release";
        info.inheritsFrom = std::move(parent);
        info.status = GameVersionStatus::Ready;
        return info;
    }

    // The manifest request has been answered and handled, and the queue's
    // worker is gone, so no other thread logs any more.
    void settleManifest() {
        // The request must have reached the service before the queue goes. ASSERT_TRUE here leaves
        // only this helper: after a timeout the test is marked failed, but its body runs on with
        // the queue still alive.
        ASSERT_TRUE(service.waitForRequests("/tv/game/version_manifest.json", 1));
        queue.reset();
    }
};

// Each case makes resolveLaunch fail in another way and checks both channels: the fixed text of
// the event and the detailed Error breadcrumb.
TEST_F(VersionErrorReports, LaunchResolutionFailures) {
    service.serveStatus("/tv/game/version_manifest.json", 404);
    startManager();
    // Resolving needs no network; the queue's own reports stay out of the cases.
    settleManifest();
    {
        // Filled only after the manifest has been handled, so no late answer can change these
        // entries. The block ends the accessor before the controller reads the store.
        ModelDataStore<GameVersions>::Accessor access;
        auto& store = access.write();
        // X and Y name each other as parent, so the walk from X goes to Y and back to X, which
        // gives "X while resolving X".
        store.versions["X"] = version("X", "Y");
        store.versions["Y"] = version("Y", "X");
        store.versions["orphan"] = version("orphan", "nowhere");
        store.versions["windowsOnly"] = version("windowsOnly", std::nullopt);
        // The controller below is told it runs on linux, so this only rule does not match.
        store.versions["windowsOnly"].rules.emplace_back().os.name = "windows";
        store.versions["tooNew"] = version("tooNew", std::nullopt);
        store.versions["tooNew"].minimumLauncherVersion = 22;
        // Only "release" has a latest version. A configuration of type "latest-beta" therefore
        // looks up "beta" and finds nothing.
        store.latest = {{"release", "X"}};
    }
    // The id serves both as the key of the stored profile and as the argument of resolveLaunch.
    struct Case {
        std::string id;
        std::optional<TarvelundJavaConfiguration> configuration;
        // The event's text after its header; empty when none is sent.
        std::string event;
        // The line's details as an Error breadcrumb; empty when there is none.
        std::string errorBreadcrumb;
    };
    // Ids stay out of the event and appear only in the breadcrumb: for the orphan the event reads
    // "Version has unknown parent", while the line names both nowhere and orphan. The rules case
    // sends its line as the event itself, so it leaves no breadcrumb; ghost and tooNew leave
    // neither.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "Invalid configuration id", "Invalid configuration id missing"},
        {"beta", configuration("latest-beta", "X"), "Unknown latest version for type",
         "Unknown latest version for type beta"},
        {"none", configuration("release", std::nullopt),
         "Unable to determine version for configuration",
         "Unable to determine version for configuration Config release"},
        {"ghost", configuration("custom", "ghost"), "", ""},
        {"cycle", configuration("custom", "X"), "Circular version dependency found",
         "Circular version dependency: X while resolving X"},
        {"orphan", configuration("custom", "orphan"), "Version has unknown parent",
         "Version nowhere inherited from version orphan does not exist while resolving orphan"},
        {"tooNew", configuration("custom", "tooNew"), "", ""},
        {"rules", configuration("custom", "windowsOnly"), "Version rules did not match", ""},
    };
    for (const auto& c : cases) {
        // The case "missing" has no configuration and is not stored, which is what makes its id
        // invalid.
        if (c.configuration) {
            ModelDataStore<LauncherProfilesFile>::Accessor profiles;
            profiles.write().profiles[c.id] = *c.configuration;
        }
    }
    // The system is passed in rather than read from the host, so the rules case ends the same way
    // on any machine.
    JavaGameController games(*manager, vantor::filesystem::default_filesystem(), workDirectory,
                             std::nullopt, {"linux", "6.1", "x86_64"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A new receiver for each case, created before the call, keeps the records of one case out
        // of the next.
        RecordingReceiver receiver;
        // The string alternative is the failure; every case has to end there, also the two that
        // report nothing.
        ASSERT_TRUE(std::holds_alternative<std::string>(games.resolveLaunch(c.id)));
        const Reports reports = reportsFrom(receiver, "JavaGameController.cpp");
        // Compared as a whole list, so a second, unexpected event fails the case as well as a
        // missing one.
        const std::vector<std::string> expected =
            c.event.empty() ? std::vector<std::string>{} : std::vector{"Error: " + c.event};
        EXPECT_EQ(summaries(reports.events), expected);
        if (c.errorBreadcrumb.empty()) {
            EXPECT_TRUE(reports.errorBreadcrumbs.empty())
                << ::testing::PrintToString(reports.errorBreadcrumbs);
        } else {
            // An assertion and not an expectation, because the next check reads element 0.
            ASSERT_EQ(reports.errorBreadcrumbs.size(), 1u)
                << ::testing::PrintToString(reports.errorBreadcrumbs);
            // The leading "] " ties the detail to the start of the line's text, so extra words
            // before it would fail.
            EXPECT_TRUE(reports.errorBreadcrumbs[0].ends_with("] " + c.errorBreadcrumb))
                << reports.errorBreadcrumbs[0];
        }
    }
}

// SetUp creates an empty work folder, so the scan finds no "versions" in it, and the service
// answers the manifest with 500.
TEST_F(VersionErrorReports, AFirstStartWithoutVersionsFolder) {
    service.serveStatus("/tv/game/version_manifest.json", 500);
    // Must exist before the manager, whose start already scans the folder and asks for the
    // manifest.
    RecordingReceiver receiver;
    startManager();
    settleManifest();
    const Reports reports = reportsFrom(receiver, "GameVersionManager.cpp");
    // The order is part of the check: the folder is scanned first, and the manifest's failure
    // comes after it.
    EXPECT_EQ(summaries(reports.events),
              (std::vector<std::string>{"Error: Cant read directory",
                                        "Error: Failed to get available versions manifest from"}));
    EXPECT_TRUE(hasLineContaining(reports.errorBreadcrumbs, "] Can't read directory "))
        << ::testing::PrintToString(reports.errorBreadcrumbs);
    EXPECT_TRUE(hasLineContaining(reports.errorBreadcrumbs,
                                  "] Failed to get available versions manifest from " +
                                      service.httpsUrl("/tv/game/version_manifest.json?_t=")))
        << ::testing::PrintToString(reports.errorBreadcrumbs);
}

TEST_F(VersionErrorReports, AScanWithBadEntries) {
    service.serveStatus("/tv/game/version_manifest.json", 500);
    // An opening brace alone is unfinished JSON, so parsing fails; the next folder gets a file
    // with no content at all, which is logged in its own words.
    installVersion("broken", "{");
    installVersion("empty", "");
    // Lies beside the version folders, not in one. The stream creates no folder itself, so this
    // has to follow installVersion.
    std::ofstream(workFolder_ / "versions" / "stray.txt") << "x";
    RecordingReceiver receiver;
    startManager();
    settleManifest();
    const Reports reports = reportsFrom(receiver, "GameVersionManager.cpp");
    // The summary alone is a warning for the reports, though its line is an error.
    EXPECT_EQ(summaries(reports.events),
              (std::vector<std::string>{"Error: Failed to parse local json files for versions",
                                        "Warning: Failed to parse one or more local versions",
                                        "Error: Failed to get available versions manifest from"}));
    // Three bad entries lead to only two events from the scan; what was wrong with each is left to
    // these breadcrumbs. They are searched singly, so the order of the folder's entries does not
    // matter.
    for (const char* detail :
         {"] Found an unexpected file stray.txt", "] Version empty is empty?", ", skipping version",
          "] Failed to parse one or more local versions"}) {
        EXPECT_TRUE(hasLineEndingWith(reports.errorBreadcrumbs, detail))
            << detail << "\n"
            << ::testing::PrintToString(reports.errorBreadcrumbs);
    }
}

TEST_F(VersionErrorReports, VersionFileDownloads) {
    service.serveStatus("/tv/game/version_manifest.json", 404);
    service.serveStatus("/files/gone.json", 404);
    // Valid JSON, but with a number where the libraries belong, so the download succeeds and
    // reading it as a version fails.
    service.serveBytes("/files/bad.json", "{\"id\": \"bad\", \"libraries\": 5}");
    // No settleManifest here, because the queue must live on to fetch the two files.
    startManager();
    {
        ModelDataStore<GameVersions>::Accessor access;
        auto& store = access.write();
        for (const char* id : {"gone", "bad"}) {
            store.versions[id] = version(id, std::nullopt);
            // A version marked Ready would need no download; OutOfDate with an address makes
            // getVersion fetch the file.
            store.versions[id].status = GameVersionStatus::OutOfDate;
            store.versions[id].url = service.httpsUrl(std::string("/files/") + id + ".json");
        }
    }
    RecordingReceiver receiver;
    // The caller gets the same fixed text as the event, without the address; that appears only in
    // the breadcrumb.
    EXPECT_EQ(getVersion("gone"), "error:Failed to get game version manifest");
    EXPECT_EQ(getVersion("bad"), "error:Downloaded invalid manifest");
    // The worker logs on after the callbacks; it must be done before the receiver goes.
    queue.reset();
    const Reports reports = reportsFrom(receiver, "GameVersionManager.cpp");
    // The manifest's own 404 may be logged before or after the receiver was created, so the wanted
    // events are counted instead of comparing the whole list.
    EXPECT_EQ(countEndingWith(reports.events, ")] Failed to get game version manifest"), 1u)
        << ::testing::PrintToString(reports.events);
    EXPECT_EQ(countEndingWith(reports.events, ")] Downloaded invalid manifest"), 1u)
        << ::testing::PrintToString(reports.events);
    EXPECT_TRUE(hasLineEndingWith(
        reports.errorBreadcrumbs,
        "] Failed to get game version manifest from " + service.httpsUrl("/files/gone.json")))
        << ::testing::PrintToString(reports.errorBreadcrumbs);
    // The invalid file's own error lines are details; its summary is the event.
    EXPECT_FALSE(hasLineEndingWith(reports.errorBreadcrumbs, "] Downloaded invalid manifest"));
}

}  // namespace
