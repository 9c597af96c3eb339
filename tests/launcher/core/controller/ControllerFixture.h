#pragma once
// A launcher controller of a chosen launcher type over a fresh work folder,
// with its version service on the loopback interface, and the process-wide
// launcher type put back afterwards.

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/LauncherType.h"
#include "launcher/core/controller/MethodCall.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace testing_support {

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vantor::net::initNetworking());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        workFolder_ = std::filesystem::temp_directory_path() /
                      ("controller-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(workFolder_);
        std::filesystem::create_directories(workFolder_);
        workDirectory = vantor::filesystem::path::from_native(workFolder_.string());
        service.serveStatus("/tv/game/version_manifest.json", 404);
    }

    void TearDown() override {
        controller.reset();
        controller::storeLauncherType(controller::launcherTypeJava);
        std::filesystem::remove_all(workFolder_);
    }

    controller::ControllerServiceSettings serviceSettings() const {
        controller::ControllerServiceSettings settings;
        settings.netQueue.caBundlePath = service.caBundlePath();
        settings.gameVersions.metadataBaseUrl = service.httpsUrl("/tv");
        // No test reaches past the loopback service: unrouted paths answer 404.
        settings.accounts.authenticationBaseUrl = service.httpsUrl("/auth");
        settings.accounts.accountApiBaseUrl = service.httpsUrl("/api");
        // Nothing listens there: the product list stays empty, and the tests
        // that count the service's requests see none of the product manager's.
        settings.products.productsUrl = "https://127.0.0.1:9/v1/products";
        return settings;
    }

    void makeController(std::int32_t launcherType, bool active,
                        std::optional<controller::JavaRuntimeLocation> runtime = std::nullopt) {
        controller::storeLauncherType(launcherType);
        controller = std::make_shared<controller::LauncherController>(
            &vantor::filesystem::default_filesystem(), workDirectory, runtime, std::nullopt,
            std::nullopt, active, serviceSettings());
    }

    // One call as the bridge makes it, waited for.
    controller::MethodResult<std::string> call(const std::string& name,
                                               const std::string& parameters = "{}") {
        return controller::callMethodJson(controller->methodTable(), name, parameters,
                                          controller->tasks(),
                                          controller::LauncherController::isKnownMethod(name))
            .get();
    }

    std::size_t filesInWorkFolder() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::recursive_directory_iterator(workFolder_)) {
            ++count;
        }
        return count;
    }

    vantor::test::LoopbackService service;
    std::filesystem::path workFolder_;
    vantor::filesystem::path workDirectory;
    std::shared_ptr<controller::LauncherController> controller;
};

}  // namespace testing_support
