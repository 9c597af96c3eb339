// Whether a newer launcher is published, asked through the method table of a
// loopback content service.

#include "common/src/vashel/Sha1.h"
#include "launcher/core/controller/UpdateSelection.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/launcher/core/controller/ControllerFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Strategy = vashel::SelectionStrategy;
using VersionsAccess = ModelDataStore<model::Versions>::Accessor;

// Released to everybody: "2.0.0"; to bucket 5 alone (of 100): "3.0.0".
const std::string kManifest = R"({"launcher-core": [
    {"availability": {"group": 5, "progress": 1}, "version": {"name": "3.0.0"}},
    {"availability": {"group": 0, "progress": 100}, "version": {"name": "2.0.0"}}]})";

class UpdateCheckTest : public testing_support::ControllerTest {
protected:
    // The override is shared by the whole process, so it is cleared here to keep one test's
    // address from reaching the next.
    void TearDown() override {
        ControllerTest::TearDown();
        controller::setUpdateManifestUrlOverride(std::nullopt);
    }

    // A second-game launcher whose settings file holds these members.
    void makeQuellmarLauncher(const std::string& settingsMembers) {
        // The old controller goes first, so it cannot touch the store or the file while they are
        // replaced. Clearing the store keeps a member that the new file omits, such as
        // updateStrategy, from surviving out of an earlier case.
        controller.reset();
        {
            ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor settings;
            settings.write() = {};
        }
        // The members are pasted in as they are, so they must be valid JSON members without a
        // trailing comma. The stream is a temporary, so the file is complete and closed before the
        // controller is constructed.
        std::ofstream(workFolder_ / "launcher_settings.json")
            << "{\"locale\": \"en-GB\", " << settingsMembers << "}";
        makeController(controller::launcherTypeQuellmar, true);
    }

    // Sets the name that the check compares with the manifest's release, in place of the
    // launcher's real version.
    static void runningCore(const std::string& version) {
        VersionsAccess versions;
        versions.write().core.name = version;
    }

    // Returns a copy, so callers inspect a snapshot and hold no accessor while they do.
    static model::VersionInfo core() {
        VersionsAccess versions;
        return versions.read().core;
    }

    std::size_t requestsTo(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : service.requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }

    // The answer, once the versions model has the check's outcome too: the
    // page hears the answer first.
    std::optional<bool> available() {
        // The counter is read before the call; read afterwards, it could already include the
        // change being waited for, and the loop would run to its deadline.
        const auto changes = ModelDataStore<model::Versions>::instance().changeCounter();
        auto answer = call("checkForUpdates");
        // The wait applies only to a successful check with an address set. Without an address the
        // versions are left as they were, and waiting for a change would cost the full 20 seconds.
        // Any change to the model ends the wait.
        if (!answer.failed() && controller::getUpdateManifestUrlOverride()) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (ModelDataStore<model::Versions>::instance().changeCounter() == changes &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // The streamed text is evaluated only when the expectation fails, so error() is
        // dereferenced only when there is one. The nullopt returned below equals neither true nor
        // false, so the caller's comparison fails as well.
        EXPECT_FALSE(answer.failed()) << *answer.error();
        if (answer.failed()) {
            return std::nullopt;
        }
        // The exact text is checked first, so the search for "true" below cannot be misled by some
        // other answer.
        EXPECT_TRUE(*answer.value() == "{\n\t\"value\" : true\n}" ||
                    *answer.value() == "{\n\t\"value\" : false\n}")
            << *answer.value();
        return answer.value()->find("true") != std::string::npos;
    }
};

TEST_F(UpdateCheckTest, WithoutAManifestAddressNothingIsAsked) {
    makeController(controller::launcherTypeQuellmar, true);
    EXPECT_EQ(available(), false);
    // An empty address counts as none: the answer is still false, the service receives no request
    // and no upstream version is recorded.
    controller::setUpdateManifestUrlOverride(std::string());
    EXPECT_EQ(available(), false);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(core().upstreamVersion.has_value());
}

TEST_F(UpdateCheckTest, TheDeviceIdsLowHalfChoosesTheRelease) {
    service.serveBytes("/launcher/0123/manifest.json", kManifest);
    controller::setUpdateManifestUrlOverride(service.httpsUrl("/launcher/0123/manifest.json"));
    struct Case {
        std::string settings;
        std::string running;
        bool available;
        std::string upstream;
    };
    // The id 4294967301 has 5 as its low 32 bits, so the controlled experiment offers it 3.0.0,
    // which is an update for 2.0.0 but not for 3.0.0. With STABLE_VERSIONS the same id gets 2.0.0,
    // the release open to everybody, and so does id 6, which lies outside group 5.
    const std::vector<Case> cases = {
        // 2^32 + 5: bucket 5, controlled experiment.
        {R"("deviceId": 4294967301)", "2.0.0", true, "3.0.0"},
        {R"("deviceId": 4294967301)", "3.0.0", false, "3.0.0"},
        {R"("deviceId": 4294967301, "updateStrategy": "STABLE_VERSIONS")", "2.0.0", false, "2.0.0"},
        {R"("deviceId": 6)", "2.0.0", false, "2.0.0"},
        // An older release than the running one counts as an update too.
        {R"("deviceId": 6)", "2.5.0", true, "2.0.0"},
        // Build metadata after "+" names a build of the same release.
        {R"("deviceId": 6)", "2.0.0+9c1f04e2ab71", false, "2.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings + " running " + c.running);
        makeQuellmarLauncher(c.settings);
        runningCore(c.running);
        EXPECT_EQ(available(), c.available);
        EXPECT_EQ(core().updateAvailable, c.available);
        // The chosen release is recorded even when it is no update, so upstreamVersion alone does
        // not say that one is available.
        EXPECT_EQ(core().upstreamVersion, c.upstream);
    }
    // One request for each case: a new controller asks again and does not reuse an earlier
    // manifest, and a check does not ask twice.
    EXPECT_EQ(requestsTo("/launcher/0123/manifest.json"), cases.size());
}

TEST_F(UpdateCheckTest, AnotherChannelAsksForItsOwnManifest) {
    // For another channel the folder "0123" in the configured address is replaced by the SHA-1 of
    // a text ending in the channel's name; the host, the leading path and the file name stay the
    // same.
    const std::string folder =
        "/launcher/" + vashel::sha1Hex("launcher-quellmar_manifest_beta") + "/manifest.json";
    service.serveBytes(folder, kManifest);
    controller::setUpdateManifestUrlOverride(service.httpsUrl("/launcher/0123/manifest.json"));
    makeQuellmarLauncher(R"("deviceId": 5, "channel": "beta")");
    // Id 5 is offered 3.0.0, which is also the running version, so false is a real comparison and
    // not a failed lookup. The counts below show that the address as configured was not asked at
    // all.
    runningCore("3.0.0");
    EXPECT_EQ(available(), false);
    EXPECT_EQ(requestsTo(folder), 1u);
    EXPECT_EQ(requestsTo("/launcher/0123/manifest.json"), 0u);
}

TEST_F(UpdateCheckTest, AFailedCheckAnswersAnErrorAndLeavesTheVersionsAlone) {
    controller::setUpdateManifestUrlOverride(service.httpsUrl("/m/0/manifest.json"));
    makeQuellmarLauncher(R"("deviceId": 5)");
    runningCore("2.0.0");
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    // The cases fail one step later each time: the request, the parsing, the component lookup and
    // the choice of a release. The first text is a prefix, since details of the network error
    // follow it.
    const std::vector<Case> cases = {
        {404, "", "Network request failed while checking for updates: "},
        {200, "not a manifest", "Launcher manifest was not valid while checking for updates."},
        {200, R"({"launcher-java": []})",
         "Launcher manifest did not contain the launcher-core component while checking for "
         "updates."},
        {200, R"({"launcher-core": []})",
         "Launcher manifest had no launcher-core release while checking for updates."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        service.serveStatus("/m/0/manifest.json", c.status, c.body);
        // available() expects success, so the method is called directly. All cases share one
        // controller, which shows that a failed check does not stop the next one from running.
        auto answer = call("checkForUpdates");
        ASSERT_TRUE(answer.failed());
        EXPECT_EQ(answer.error()->rfind(c.error, 0), 0u) << *answer.error();
        EXPECT_FALSE(core().updateAvailable);
        EXPECT_FALSE(core().upstreamVersion.has_value());
    }
}

TEST_F(UpdateCheckTest, TheJavaLauncherReadsItsProfilesFile) {
    service.serveBytes("/launcher/0123/manifest.json", kManifest);
    controller::setUpdateManifestUrlOverride(service.httpsUrl("/launcher/0123/manifest.json"));
    // The token is written to the store after construction, so nothing loaded while the controller
    // is built can replace it. No strategy is stored, so bucket 5 takes part in the controlled
    // experiment and gets 3.0.0.
    makeController(controller::launcherTypeJava, true);
    {
        // Pairs 0x01 and 0x04 fold into bucket 5.
        ModelDataStore<model::tarvelund_java::LauncherProfilesFile>::Accessor profiles;
        profiles.write().clientToken = "0104";
    }
    runningCore("2.0.0");
    EXPECT_EQ(available(), true);
    EXPECT_EQ(core().upstreamVersion, "3.0.0");
}

TEST(UpdateSelectionTest, TheClientTokensPairsFoldIntoTheBucket) {
    struct Case {
        std::string token;
        std::optional<Strategy> stored;
        Strategy strategy;
        std::uint32_t bucket;
    };
    // The token is read two characters at a time, and the values are combined with XOR. "1011"
    // gives 0x10 ^ 0x11 = 1. "-1" reads as minus one, kept to 16 bits as 65535. "ffff1" gives 0,
    // its odd last character being dropped. "zz" counts as 0, which leaves 0x0a = 10. In the last
    // token "-9" is a pair worth 0xfff7 and the final "c" is dropped. An empty token forces stable
    // versions over the stored strategy.
    const std::vector<Case> cases = {
        {"", Strategy::SNAPSHOTS, Strategy::STABLE_VERSIONS, 0},
        {"1011", std::nullopt, Strategy::CONTROLLED_EXPERIMENT, 1},
        {"-1", std::nullopt, Strategy::CONTROLLED_EXPERIMENT, 65535},
        {"a", std::nullopt, Strategy::CONTROLLED_EXPERIMENT, 0},
        {"ffff1", Strategy::SNAPSHOTS, Strategy::SNAPSHOTS, 0},
        {"zz0a", std::nullopt, Strategy::CONTROLLED_EXPERIMENT, 10},
        {"12345678-9abc", std::nullopt, Strategy::CONTROLLED_EXPERIMENT,
         0x12u ^ 0x34u ^ 0x56u ^ 0x78u ^ 0xfff7u ^ 0xabu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        model::tarvelund_java::LauncherProfilesFile record;
        record.clientToken = c.token;
        record.updateStrategy = c.stored;
        const auto selection = controller::getExperimentClientToken(record);
        EXPECT_EQ(selection.strategy, c.strategy);
        EXPECT_EQ(selection.bucket, c.bucket);
        EXPECT_EQ(selection.channel, "release");
    }
    model::tarvelund_java::LauncherProfilesFile record;
    record.settings.channel = "beta";
    EXPECT_EQ(controller::getExperimentClientToken(record).channel, "beta");
    // An empty channel reads the same as one that was not set: both give "release".
    record.settings.channel = "";
    EXPECT_EQ(controller::getExperimentClientToken(record).channel, "release");
}

TEST(UpdateSelectionTest, WithoutADeviceIdOnlyStableVersionsAreChosen) {
    model::tarvelund_quellmar::LauncherSettings record;
    // A stored strategy does not count while the device id is missing: SNAPSHOTS is overridden by
    // stable versions with bucket 0.
    record.updateStrategy = Strategy::SNAPSHOTS;
    record.channel = "";
    auto selection = controller::getExperimentDeviceId(record);
    EXPECT_EQ(selection.strategy, Strategy::STABLE_VERSIONS);
    EXPECT_EQ(selection.bucket, 0u);
    EXPECT_EQ(selection.channel, "release");
    // 2^32 + 5 keeps only its low 32 bits, which gives bucket 5. With an id present and no stored
    // strategy, the controlled experiment is the default.
    record.deviceId = (std::uint64_t{1} << 32) + 5;
    record.updateStrategy.reset();
    selection = controller::getExperimentDeviceId(record);
    EXPECT_EQ(selection.strategy, Strategy::CONTROLLED_EXPERIMENT);
    EXPECT_EQ(selection.bucket, 5u);
}

TEST_F(UpdateCheckTest, AShutdownAbortsACheckTheServiceHoldsOpen) {
    auto gate = service.serveGated("/held/launcher.json", kManifest);
    controller::setUpdateManifestUrlOverride(service.httpsUrl("/held/launcher.json"));
    makeController(controller::launcherTypeQuellmar, true);
    // Called on the controller itself, because call() would wait for an answer that the gate holds
    // back.
    auto check = controller->checkForUpdates();
    // The request must have reached the service before shutdown. Otherwise the check might be
    // stopped before it was sent, and the abort of a running transfer would go untested.
    ASSERT_TRUE(gate->waitForInFlight(1));
    const auto started = std::chrono::steady_clock::now();
    controller->shutdown();
    controller.reset();
    // The queue's worker ends with the controller: without the abort it would
    // have waited for the held answer until the 60 s low-speed limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // A zero wait is enough: once the controller is gone, the future must already hold its answer,
    // here the ordinary network error.
    ASSERT_EQ(check.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const auto answer = check.get();
    ASSERT_TRUE(answer.failed());
    EXPECT_NE(answer.error()->find("Network request failed while checking for updates"),
              std::string::npos)
        << *answer.error();
    // Opened only after the checks, so the released answer cannot be what ended the check.
    gate->open();
}

}  // namespace
