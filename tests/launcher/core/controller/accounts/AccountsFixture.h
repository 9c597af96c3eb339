#pragma once
// A Java game launcher's controller whose legacy authentication service is a
// fake on the loopback service, with helpers to read the users model and the
// profiles file and to wait for a change of the users model.

#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Users.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/fixtures/fake_auth_service/FakeAuthService.h"
#include "tests/launcher/core/controller/ControllerFixture.h"

#include <json/reader.h>
#include <json/value.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace accounts_test {

using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::Users;

class AccountsTest : public testing_support::ControllerTest {
protected:
    static constexpr const char* kPassword = "correct horse";

    Users users() {
        ModelDataStore<Users>::Accessor store;
        return store.read();
    }

    LauncherProfilesFile profiles() {
        ModelDataStore<LauncherProfilesFile>::Accessor store;
        return store.read();
    }

    std::filesystem::path profilesFile() const { return workFolder_ / "launcher_profiles.json"; }

    std::string readText(const std::filesystem::path& file) const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Json::Value readJson(const std::filesystem::path& file) const {
        Json::Value value;
        std::ifstream in(file, std::ios::binary);
        Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr);
        return value;
    }

    void writeText(const std::filesystem::path& file, const std::string& text) const {
        std::ofstream(file, std::ios::binary) << text;
    }

    // A login as the page makes it.
    controller::MethodResult<std::string> login(const std::string& password, bool keep) {
        return call("login", R"({"username": "corin", "password": ")" + password +
                                 R"(", "keepLoggedIn": )" + (keep ? "true" : "false") + "}");
    }

    // A controller whose start-up check of the stored login has ended.
    void makeSettledController(bool active = true) {
        makeController(controller::launcherTypeJava, active);
        ASSERT_TRUE(waitUntilIdle());
    }

    // Waits until no task of the controller is queued or running; false after 20 s.
    bool waitUntilIdle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (controller->tasks().inFlight() != 0) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    vantor::test::FakeAuthService auth{service};
};

}  // namespace accounts_test
