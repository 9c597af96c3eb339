// Folders and files opened through the desktop's opener, game instances
// removed, and the model dump, reached through the method table.

#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Users.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/launcher/core/controller/ControllerFixture.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace tj = model::tarvelund_java;
using State = model::GameInstanceState;

// A file that cannot be opened gives an empty string, so a missing file and an empty one look the
// same to callers.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool logged(const CapturedLines& log, const std::string& text) {
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// Puts an "xdg-open" of the test's own first on PATH: it writes each argument
// it gets on a line of its own, in brackets, and ends with the given code.
class OpenerStub {
public:
    // Builds the stub and puts its folder before the rest of PATH. The record is appended to, so
    // several calls add up: opening "a b" and then "c" leaves the lines "[a b]" and "[c]".
    OpenerStub(const std::filesystem::path& folder, int exitCode) : folder_(folder / "stub-bin") {
        std::filesystem::create_directories(folder_);
        record_ = folder / "opener-record.txt";
        const auto script = folder_ / "xdg-open";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before it is made executable.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '"
                              << record_.string() << "'; done\nexit " << exitCode << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Copied before PATH is overwritten. An unset PATH is kept as nullopt, so the destructor
        // can unset it again instead of leaving it empty.
        saved_ = path ? std::optional<std::string>(path) : std::nullopt;
        ::setenv("PATH", (folder_.string() + ":" + saved_.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    ~OpenerStub() {
        if (saved_) {
            ::setenv("PATH", saved_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }
    // A copy would put PATH back a second time, possibly over the value of a later stub.
    OpenerStub(const OpenerStub&) = delete;
    OpenerStub& operator=(const OpenerStub&) = delete;

    // Nothing at all on PATH, so no opener can be found.
    void hideEveryProgram() { ::setenv("PATH", (folder_ / "empty").string().c_str(), 1); }

    // Empty as long as the stub has not run, because the record file is created by its first
    // argument.
    std::string recorded() const { return readFile(record_); }

private:
    std::filesystem::path folder_;
    std::filesystem::path record_;
    std::optional<std::string> saved_;
};

class GeneralOperationsTest : public testing_support::ControllerTest {
protected:
    // The JSON writer escapes quotes in the path, which the test with shell characters relies on.
    std::string pathParams(const std::filesystem::path& path) const {
        Json::Value params;
        params["path"] = path.string();
        return Json::FastWriter().write(params);
    }

    // Gives nullopt for a call that succeeded, so comparing with nullopt asserts success.
    std::optional<std::string> errorOf(const std::string& method, const std::string& parameters) {
        auto result = call(method, parameters);
        return result.failed() ? result.error() : std::nullopt;
    }

    // Replaces the whole list in one write, which ends on return; a subscription made afterwards
    // does not hear of it.
    static void setInstances(const std::vector<std::pair<std::uint32_t, State>>& instances) {
        ModelDataStore<model::GameInstances>::Accessor access;
        auto& record = access.write();
        record.instances.clear();
        for (const auto& [id, state] : instances) {
            model::GameInstance instance;
            instance.id = id;
            instance.state = state;
            record.instances.push_back(instance);
        }
    }

    static std::vector<std::uint32_t> instanceIds() {
        ModelDataStore<model::GameInstances>::Accessor access;
        std::vector<std::uint32_t> ids;
        for (const auto& instance : access.read().instances) {
            ids.push_back(instance.id);
        }
        return ids;
    }
};

TEST_F(GeneralOperationsTest, AFolderOrFileGoesToTheOpenerAsOneCanonicalArgument) {
    makeController(controller::launcherTypeJava, true);
    OpenerStub opener(workFolder_, 0);
    // Every character a shell would act on, and a link the canonical form resolves.
    const auto folder = workFolder_ / "a b; touch pwned $(touch pwned2) 'q\" `x`";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "notes.log") << "log";
    std::filesystem::create_directory_symlink(folder, workFolder_ / "link");

    // Both calls go through the link, while the record is expected to show the real folder: the
    // path is resolved before the opener gets it.
    EXPECT_EQ(errorOf("openDirectory", pathParams(workFolder_ / "link")), std::nullopt);
    EXPECT_EQ(errorOf("openFile", pathParams(workFolder_ / "link" / "notes.log")), std::nullopt);
    // One pair of brackets around each full name proves that the spaces and quotes did not split
    // it into several arguments.
    EXPECT_EQ(opener.recorded(),
              "[" + folder.string() + "]\n[" + (folder / "notes.log").string() + "]\n");
    // A shell would have run the touch commands in its current folder, so that folder is checked
    // as well as the work folder.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(workFolder_ / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(workFolder_ / "pwned2"));
}

TEST_F(GeneralOperationsTest, OnlyAnExistingPathOfTheRightKindIsOpened) {
    makeController(controller::launcherTypeQuellmar, true);
    OpenerStub opener(workFolder_, 0);
    std::ofstream(workFolder_ / "file.txt") << "text";
    // The extension check is case-sensitive: .LOG is refused although .log is accepted elsewhere
    // in these tests.
    std::ofstream(workFolder_ / "shout.LOG") << "text";
    std::ofstream(workFolder_ / "noextension") << "text";
    // For std::filesystem a name that is only a dot and letters has no extension, so the error
    // shows empty brackets.
    std::ofstream(workFolder_ / ".log") << "text";
    // A folder with an accepted extension gets past the extension check and has to be stopped by
    // the check for a regular file.
    std::filesystem::create_directories(workFolder_ / "folder.txt");
    struct Case {
        std::string method;
        std::filesystem::path path;
        std::string error;
        std::string logLine;
    };
    // The extension is judged before the file itself, so a bad one gives its own error. An empty
    // logLine means that no log line is checked for that case.
    const std::vector<Case> cases = {
        {"openDirectory", workFolder_ / "file.txt", "UNABLE_TO_OPEN_DIRECTORY",
         ": not a directory"},
        {"openDirectory", workFolder_ / "missing", "UNABLE_TO_OPEN_DIRECTORY", ": not a directory"},
        {"openFile", workFolder_ / "shout.LOG", "INVALID_FILE_EXTENSION(.LOG)", ""},
        {"openFile", workFolder_ / "noextension", "INVALID_FILE_EXTENSION()", ""},
        {"openFile", workFolder_ / ".log", "INVALID_FILE_EXTENSION()", ""},
        {"openFile", workFolder_ / "missing.txt", "UNABLE_TO_OPEN_FILE", ": not a file"},
        {"openFile", workFolder_ / "folder.txt", "UNABLE_TO_OPEN_FILE", ": not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path.string());
        // A new capture for each case, so a line logged by an earlier one cannot satisfy the
        // check.
        CapturedLines log;
        EXPECT_EQ(errorOf(c.method, pathParams(c.path)), c.error);
        if (!c.logLine.empty()) {
            // Paths reach the log shortened to their last component.
            EXPECT_TRUE(logged(log, "/.../" + c.path.filename().string() + c.logLine));
        }
    }
    // Every case was turned down before the opener was started.
    EXPECT_EQ(opener.recorded(), "");
}

TEST_F(GeneralOperationsTest, AnOpenerThatRefusesOrIsMissingFailsTheCall) {
    makeController(controller::launcherTypeUnified, true);
    std::ofstream(workFolder_ / "game.log") << "log";
    {
        // The block ends this stub, and so restores PATH, before the next one saves and changes
        // it.
        OpenerStub refusing(workFolder_, 4);
        CapturedLines log;
        EXPECT_EQ(errorOf("openFile", pathParams(workFolder_ / "game.log")), "UNABLE_TO_OPEN_FILE");
        EXPECT_TRUE(logged(log, "with exit code 4"));
        // The opener did run and got the right argument, so the failure comes from its exit code
        // alone.
        EXPECT_EQ(refusing.recorded(), "[" + (workFolder_ / "game.log").string() + "]\n");
    }
    OpenerStub none(workFolder_, 0);
    // PATH now names a folder that does not exist, so the start itself fails rather than the
    // opener.
    none.hideEveryProgram();
    CapturedLines log;
    EXPECT_EQ(errorOf("openDirectory", pathParams(workFolder_)), "UNABLE_TO_OPEN_DIRECTORY");
    EXPECT_TRUE(logged(log, "Couldn't start xdg-open"));
}

TEST_F(GeneralOperationsTest, OnlyAFailedOrCrashedInstanceIsRemoved) {
    makeController(controller::launcherTypeJava, true);
    // One instance for each state under test: 1, 4, 5 and 6 may be removed, while 2, 3 and 7 may
    // not.
    setInstances({{1, State::Crashed},
                  {2, State::Running},
                  {3, State::Ready},
                  {4, State::LaunchFailed},
                  {5, State::InstallFailed},
                  {6, State::UpdateFailed},
                  {7, State::Waiting}});
    int notifications = 0;
    // Subscribed after the list is set up, so only the calls below are counted.
    Subscription watch = ModelDataStore<model::GameInstances>::instance().subscribe(
        [&](const model::GameInstances&) { ++notifications; });
    const std::string notAllowed =
        "Removing instances is only allowed if it has failed to launch, update or install or if "
        "it has crashed";
    // The order of the rows matters: the last one expects instance 1 to be gone because an earlier
    // row removed it.
    const std::vector<std::pair<std::uint32_t, std::optional<std::string>>> cases = {
        {2, notAllowed},
        {3, notAllowed},
        {7, notAllowed},
        {99, "No such game instance: 99"},
        {1, std::nullopt},
        {4, std::nullopt},
        {5, std::nullopt},
        {6, std::nullopt},
        {1, "No such game instance: 1"},
    };
    for (const auto& [id, error] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(errorOf("clearInstance", "{\"id\": " + std::to_string(id) + "}"), error);
    }
    // The refused instances stay, in their old order.
    EXPECT_EQ(instanceIds(), (std::vector<std::uint32_t>{2, 3, 7}));
    // Only the four removals told the pages anything.
    EXPECT_EQ(notifications, 4);
}

// The dump goes to the process's current folder: the test's work folder, for
// the time of one test.
class CurrentFolder {
public:
    // The old folder is saved in the initializer list, before the body changes it.
    explicit CurrentFolder(const std::filesystem::path& folder)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // Runs when the test body ends, before TearDown deletes the work folder, so the process is not
    // left in a folder that no longer exists.
    ~CurrentFolder() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

TEST_F(GeneralOperationsTest, TheDumpHoldsEveryModelButNoToken) {
    makeController(controller::launcherTypeUnified, true);
    {
        // The enclosing block ends both accessors, so the writes are complete before the dump
        // reads the stores.
        ModelDataStore<tj::Users>::Accessor users;
        auto& user = users.write().userMap["u1"];
        // All five planted tokens contain the word "secret", so a single search of the dump covers
        // them.
        user.accessToken = "secret-access-1";
        user.userData.username = "corin";
        users.write().clientToken = "secret-client-1";
        ModelDataStore<tj::LauncherProfilesFile>::Accessor profiles;
        profiles.write().clientToken = "secret-client-2";
        profiles.write().analyticsToken = "secret-analytics";
        profiles.write().authenticationDatabase["u1"].accessToken = "secret-access-2";
    }
    int versionNotifications = 0;
    Subscription watch = ModelDataStore<model::Versions>::instance().subscribe(
        [&](const model::Versions&) { ++versionNotifications; });
    CurrentFolder here(workFolder_);
    CapturedLines log;
    EXPECT_EQ(errorOf("dumpState", "{}"), std::nullopt);
    // A failed write does not fail the call, so success has to be read from the log.
    EXPECT_FALSE(logged(log, "Couldn't dump state to "));

    const std::string text = readFile(workFolder_ / "launcher_state.json");
    // Pins the layout as well as the content: indented by two spaces, with configurationData
    // first.
    EXPECT_EQ(text.rfind("{\n  \"configurationData\" : \n  {", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(text.find("secret"), std::string::npos);
    // The token members have to be missing altogether, not just emptied, so their names are
    // searched for too.
    EXPECT_EQ(text.find("Token\""), std::string::npos);
    Json::Value dump;
    std::istringstream in(text);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &dump, nullptr));
    // The names come back sorted, and the comparison is exact: a model added to the dump needs its
    // place in this list.
    EXPECT_EQ(
        dump.getMemberNames(),
        (std::vector<std::string>{"configurationData", "constants", "credits", "downloads",
                                  "gameInstances", "gameVersions", "launcherSettings", "modelInfo",
                                  "productInfo", "skins", "systemInfo", "users", "versions"}));
    // Ordinary data of the same user survives the removal of the token beside it.
    EXPECT_EQ(dump["users"]["userMap"]["u1"]["userData"]["username"], "corin");
    EXPECT_TRUE(dump["launcherSettings"].isMember("deviceId"));
    // Making the dump must not announce a change of the versions model.
    EXPECT_EQ(versionNotifications, 0);
    // The stores keep their secrets: only the dump leaves them out.
    ModelDataStore<tj::Users>::Accessor users;
    EXPECT_EQ(users.read().clientToken, "secret-client-1");
}

TEST_F(GeneralOperationsTest, ADumpThatCannotBeWrittenIsOnlyLogged) {
    makeController(controller::launcherTypeJava, true);
    // A folder occupying the name of the dump file makes it impossible to open the file for
    // writing.
    std::filesystem::create_directories(workFolder_ / "launcher_state.json");
    CurrentFolder here(workFolder_);
    CapturedLines log;
    // The caller sees success even so; the log lines below are the only sign of the failure.
    EXPECT_EQ(errorOf("dumpState", "{}"), std::nullopt);
    EXPECT_TRUE(logged(log, "Couldn't dump state to "));
    EXPECT_TRUE(logged(log, "launcher_state.json: "));
}

TEST_F(GeneralOperationsTest, TheSecondGameLauncherKeepsItsSettingsFile) {
    makeController(controller::launcherTypeJava, true);
    EXPECT_FALSE(std::filesystem::exists(workFolder_ / "launcher_settings.json"));
    // The right launcher type alone is not enough: a controller that is not active writes no
    // settings file either.
    makeController(controller::launcherTypeQuellmar, false);
    EXPECT_FALSE(std::filesystem::exists(workFolder_ / "launcher_settings.json"));
    makeController(controller::launcherTypeQuellmar, true);
    ASSERT_NE(controller->settingsManager(), nullptr);
    // The file exists as soon as the controller is made, already with a device id in it.
    EXPECT_NE(readFile(workFolder_ / "launcher_settings.json").find("\"deviceId\" : "),
              std::string::npos);
    // The product library folder the product manager chose is saved at teardown.
    controller.reset();
    // The reset above has to be explicit. makeController builds the new controller before it lets
    // go of the old one, so without the reset the next controller would start before this one had
    // saved its settings.
    const std::string text = readFile(workFolder_ / "launcher_settings.json");
    EXPECT_EQ(text.find("\"productLibraryDir\" : \"\""), std::string::npos) << text;
    // Read back as it was written: nothing changes, nothing is written again.
    makeController(controller::launcherTypeQuellmar, true);
    // Compares the whole text, so a device id drawn anew or a changed layout would show up as
    // well.
    EXPECT_EQ(readFile(workFolder_ / "launcher_settings.json"), text);
}

}  // namespace
