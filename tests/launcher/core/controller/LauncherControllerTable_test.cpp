// The controller's method table by launcher type and process role, its hooks
// and what construction builds, all reached through the table as the bridge
// calls it.

#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/io/SystemUtils.h"
#include "launcher/core/model/Constants.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/launcher/core/controller/ControllerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using controller::LauncherController;
using testing_support::ControllerTest;

// Keys are copied into owned strings, so the result does not point into the controller. As a set
// it compares equal whatever order the table iterates in.
std::set<std::string> tableNames(const LauncherController& controller) {
    std::set<std::string> names;
    for (const auto& [name, entry] : controller.methodTable()) {
        names.emplace(name);
    }
    return names;
}

// Rows first..last (1-based) of the full method list.
std::set<std::string> rows(std::size_t first, std::size_t last) {
    // The 1-based range becomes the half-open iterator range [first - 1, last): rows(1, 11) takes
    // indices 0 to 10, rows(33, 46) indices 32 to 45. Nothing checks the bounds, so first must be
    // at least 1 and last no greater than the list's size.
    const auto& all = LauncherController::allMethodNames();
    return {all.begin() + (first - 1), all.begin() + last};
}

// The first set is taken by value, so the caller's copy stays as it was. A name in both sets is
// kept once, which the size check of 25 further down relies on.
std::set<std::string> unite(std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Puts both models back to their defaults. The stores outlive a controller: each new Accessor of
// the same model type reaches the same record, so values written in one test would otherwise show
// up in the next.
void resetSharedStores() {
    ModelDataStore<model::Constants>::Accessor constants;
    constants.write() = {};
    ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor settings;
    settings.write() = {};
}

class ControllerTableTest : public ControllerTest {
protected:
    // The reset comes after the base set-up, so each test starts from default records whatever
    // that set-up or an earlier test wrote.
    void SetUp() override {
        ControllerTest::SetUp();
        resetSharedStores();
    }
    // The stores are cleared last, so that anything written to them while the base fixture is torn
    // down is wiped too.
    void TearDown() override {
        ControllerTest::TearDown();
        resetSharedStores();
    }
};

TEST_F(ControllerTableTest, EachLauncherTypeOffersItsMethodsInEveryRole) {
    struct Case {
        std::int32_t type;
        std::set<std::string> expected;
    };
    // Rows 1 to 11 are common to all types. Type 0 adds rows 12 to 32, type 1 adds rows 33 to 46,
    // and type 2 has both groups. Type 7 belongs to none of these and is left with the common
    // rows.
    const Case cases[] = {
        {0, rows(1, 32)},
        {1, unite(rows(1, 11), rows(33, 46))},
        {2, rows(1, 46)},
        {7, rows(1, 11)},
    };
    // The cases above pick methods by position, so a method added to or moved within the full list
    // means renumbering the ranges as well as this count.
    ASSERT_EQ(LauncherController::allMethodNames().size(), 46u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The constructor on the next line takes no launcher type, so the type has to be in place
        // before it runs. That form fills the method table but creates no network queue, whereas
        // makeController's inactive controller does have one.
        controller::storeLauncherType(c.type);
        LauncherController tableOnly(&vantor::filesystem::default_filesystem());
        EXPECT_EQ(tableNames(tableOnly), c.expected);
        EXPECT_EQ(tableOnly.netQueue(), nullptr);
        makeController(c.type, /*active=*/false);
        EXPECT_EQ(tableNames(*controller), c.expected);
        makeController(c.type, /*active=*/true);
        EXPECT_EQ(tableNames(*controller), c.expected);
    }
    // Sets drop duplicates, so these sizes show that the names within each range differ: 32 for
    // type 0, and 11 + 14 = 25 for type 1. A name listed twice would make the count fall short.
    EXPECT_EQ(rows(1, 32).size(), 32u);
    EXPECT_EQ(unite(rows(1, 11), rows(33, 46)).size(), 25u);
}

// Two refusals are told apart: a name from the full list that this launcher's table lacks, and a
// name that is in no list. The parameters sent with formatDisk and login are well-formed JSON, so
// the name alone decides the answer.
TEST_F(ControllerTableTest, MethodsTheLauncherLacksAreAnsweredClearly) {
    makeController(controller::launcherTypeJava, true);
    auto xal = call("xalSignIn");
    ASSERT_TRUE(xal.failed());
    EXPECT_EQ(*xal.error(), "Method 'xalSignIn' is not offered by this launcher");
    auto unknown = call("formatDisk", R"({"path": "/"})");
    ASSERT_TRUE(unknown.failed());
    EXPECT_EQ(*unknown.error(), "No such method: 'formatDisk'");

    makeController(controller::launcherTypeQuellmar, true);
    auto login = call("login", R"({"username": "a", "password": "b"})");
    ASSERT_TRUE(login.failed());
    EXPECT_EQ(*login.error(), "Method 'login' is not offered by this launcher");
}

TEST_F(ControllerTableTest, BadParametersAreCaughtBeforeTheOperation) {
    makeController(controller::launcherTypeUnified, true);
    auto bad = call("setLocale", "{not json");
    ASSERT_TRUE(bad.failed());
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // parser's own detail after the prefix is left open.
    EXPECT_EQ(bad.error()->rfind("Failed to parse parameters to run method 'setLocale'", 0), 0u);
    // This text is valid JSON; the number under productId is what the reader rejects, and the
    // message must name that member. The prefix says "async run", which sets it apart from the
    // synchronous setLocale above.
    auto badAsync = call("installProduct", R"({"productId": 4})");
    ASSERT_TRUE(badAsync.failed());
    EXPECT_EQ(badAsync.error()->rfind(
                  "Failed to parse parameters to async run method 'installProduct': ", 0),
              0u);
    EXPECT_NE(badAsync.error()->find(".productId"), std::string::npos) << *badAsync.error();
}

TEST_F(ControllerTableTest, ABareTextReadsAsTheConfigurationId) {
    makeController(controller::launcherTypeJava, false);
    const auto* entry = controller->methodTable().find("deleteConfiguration");
    ASSERT_NE(entry, nullptr);
    // Creates a record of the type the entry itself names, so the reader can fill it without the
    // caller knowing the type. The as<IdParams>() below then gets typed access to it.
    reflection::StructPtr parameters(*entry->parameterType);
    // The raw literal includes the inner quotes, so the input is a JSON string and not an object.
    // readParameters returns an error text on failure; nullopt means that the record was filled.
    EXPECT_EQ(controller::readParameters(*entry, R"("0123abcd")", parameters.object(), "test"),
              std::nullopt);
    EXPECT_EQ(parameters.as<IdParams>()->id, "0123abcd");
}

TEST_F(ControllerTableTest, HooksAnswerThroughTheTable) {
    makeController(controller::launcherTypeJava, true);
    // Without hooks the three methods differ: extractFile fails, since it has a result to report,
    // while showLog and closeMainWindow succeed and do nothing.
    auto extracted = call("extractFile", R"({"path": "java-launcher/a.txt", "destination": "/x"})");
    ASSERT_TRUE(extracted.failed());
    EXPECT_EQ(*extracted.error(), "No extraction method set");
    ASSERT_FALSE(call("showLog", R"({"id": 4})").failed());
    ASSERT_FALSE(call("closeMainWindow").failed());

    // The hooks capture this vector by reference and it is read without a lock, so each hook must
    // have finished by the time its call is answered. Comparing the whole vector at the end pins
    // both the order and one run per call.
    std::vector<std::string> seen;
    controller->setExtractFileHook(
        [&](const std::string& source,
            const vantor::filesystem::path& destination) -> std::optional<std::string> {
            seen.push_back(source + " -> " + destination.generic_string());
            // A returned text becomes the method's error word for word, and nullopt means success.
            // The source is recorded before this test, so the failing call appears in the list
            // too.
            if (source == "missing") {
                return std::string("UI isn't available yet.");
            }
            return std::nullopt;
        });
    controller->setShowLogHook(
        [&](std::uint32_t id) { seen.push_back("log " + std::to_string(id)); });
    controller->setCloseMainWindowHook([&] { seen.push_back("close"); });

    EXPECT_FALSE(
        call("extractFile", R"({"path": "log/index.html", "destination": "/tmp/o"})").failed());
    auto missing = call("extractFile", R"({"path": "missing", "destination": "/tmp/o"})");
    ASSERT_TRUE(missing.failed());
    EXPECT_EQ(*missing.error(), "UI isn't available yet.");
    // 4294967295 is 2^32 - 1, the largest 32-bit unsigned id. It must reach the hook unchanged and
    // not turn negative on the way.
    EXPECT_FALSE(call("showLog", R"({"id": 4294967295})").failed());
    EXPECT_FALSE(call("closeMainWindow").failed());
    EXPECT_EQ(seen, (std::vector<std::string>{"log/index.html -> /tmp/o", "missing -> /tmp/o",
                                              "log 4294967295", "close"}));

    // A launcher without a Java game controller drops the launch hook.
    makeController(controller::launcherTypeQuellmar, true);
    controller->setGameLaunchHook([](const auto&, const auto&, const auto&) {});
    EXPECT_EQ(controller->javaGameController(), nullptr);
}

TEST_F(ControllerTableTest, AChildProcessControllerBuildsNoServicesAndTouchesNoFile) {
    // The capture has to exist before the controller is made, because the line looked for below is
    // logged during construction.
    CapturedLines lines;
    makeController(controller::launcherTypeUnified, false);
    EXPECT_NE(controller->netQueue(), nullptr);
    EXPECT_FALSE(controller->eventThread().running());
    EXPECT_EQ(controller->gameVersionManager(), nullptr);
    EXPECT_FALSE(controller->productReleaseSelection().has_value());
    EXPECT_EQ(controller->productManager(), nullptr);
    EXPECT_EQ(filesInWorkFolder(), 0u);
    ModelDataStore<model::Constants>::Accessor constants;
    // SetUp left the record at its defaults, so an empty text here means that an inactive
    // controller did not fill in the constants.
    EXPECT_EQ(constants.read().defaultJVMArguments, "");
    const auto logged = lines.lines();
    // The work folder differs from run to run, so one line is matched by its fixed beginning and
    // by its end, which carries the process role.
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("Constructing launcher controller with workDir: ") != std::string::npos &&
               line.ends_with(", isActive: 0");
    }));
}

TEST_F(ControllerTableTest, TheActiveControllerBuildsItsGroupsAndConstants) {
    struct Case {
        std::int32_t type;
        bool javaGroup, quellmarGroup;
    };
    const Case cases[] = {{0, true, false}, {1, false, true}, {2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Without this reset the constants written in one round would still be there in the next,
        // and could satisfy its checks even if the controller wrote nothing.
        resetSharedStores();
        makeController(
            c.type, true,
            controller::JavaRuntimeLocation{0, vantor::filesystem::path("/opt/jre/bin/java")});
        EXPECT_TRUE(controller->eventThread().running());
        EXPECT_EQ(controller->gameVersionManager() != nullptr, c.javaGroup);
        EXPECT_EQ(controller->javaGameController() != nullptr, c.javaGroup);
        EXPECT_EQ(controller->productReleaseSelection().has_value(), c.quellmarGroup);
        EXPECT_EQ(controller->productManager() != nullptr, c.quellmarGroup);
        ModelDataStore<model::Constants>::Accessor constants;
        EXPECT_EQ(constants.read().defaultGameDirectory, workDirectory.nativeString());
        EXPECT_EQ(constants.read().defaultJavaExecutable, "/opt/jre/bin/java");
        // An architecture name containing "64" calls for the 2G heap option, any other for 800M.
        // The trailing space in the prefix makes sure that the whole option is matched and that
        // further arguments follow it.
        const bool wide = SystemUtils::getNativeArchitecture().find("64") != std::string::npos;
        EXPECT_EQ(constants.read().defaultJVMArguments.rfind(wide ? "-Xmx2G " : "-Xmx800M ", 0),
                  0u);
    }
    // The last round stored /opt/jre/bin/java. Clearing it first lets the final check show that a
    // controller made without a runtime location leaves the executable empty.
    resetSharedStores();
    makeController(controller::launcherTypeJava, true);
    ModelDataStore<model::Constants>::Accessor constants;
    EXPECT_EQ(constants.read().defaultJavaExecutable, "");
}

TEST_F(ControllerTableTest, TheDeviceIdChoosesTheProductReleaseSelection) {
    // A settings file that cannot be read leaves the device id unset.
    std::filesystem::create_directories(workFolder_ / "launcher_settings.json");
    makeController(controller::launcherTypeQuellmar, true);
    ASSERT_TRUE(controller->productReleaseSelection());
    EXPECT_EQ(controller->productReleaseSelection()->bucket, 0u);
    EXPECT_EQ(controller->productReleaseSelection()->strategy,
              vashel::SelectionStrategy::STABLE_VERSIONS);
    {
        // The id goes straight into the store. It uses more than 32 bits to show that this
        // selection keeps the whole value, unlike getExperimentDeviceId, which keeps the low half.
        ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor settings;
        settings.write().deviceId = 0xfedcba9876543210ull;
    }
    // The old controller goes before the path is changed under it. remove() deletes a directory
    // only if it is empty. With no settings file left, the next controller keeps the id already in
    // the store, and the strategy changes from stable versions to the controlled experiment.
    controller.reset();
    std::filesystem::remove(workFolder_ / "launcher_settings.json");
    makeController(controller::launcherTypeUnified, true);
    ASSERT_TRUE(controller->productReleaseSelection());
    EXPECT_EQ(controller->productReleaseSelection()->bucket, 0xfedcba9876543210ull);
    EXPECT_EQ(controller->productReleaseSelection()->strategy,
              vashel::SelectionStrategy::CONTROLLED_EXPERIMENT);
}

TEST(LauncherTypeTest, TheUpdateManifestOverrideIsSetAndCleared) {
    controller::setUpdateManifestUrlOverride(std::string("https://127.0.0.1/m.json"));
    EXPECT_EQ(controller::getUpdateManifestUrlOverride(), "https://127.0.0.1/m.json");
    // An empty text and nullopt both clear the override. It is set again in between so that the
    // second form has something to clear, and the test ends with none set, as the value is shared
    // by the whole process.
    controller::setUpdateManifestUrlOverride(std::string());
    EXPECT_EQ(controller::getUpdateManifestUrlOverride(), std::nullopt);
    controller::setUpdateManifestUrlOverride(std::string("https://127.0.0.1/n.json"));
    controller::setUpdateManifestUrlOverride(std::nullopt);
    EXPECT_EQ(controller::getUpdateManifestUrlOverride(), std::nullopt);
}

}  // namespace
