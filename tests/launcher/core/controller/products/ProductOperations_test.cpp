// The second game's product operations through the method table, on a
// launcher controller whose product manager installs from the loopback
// content service.

#include <json/json.h>

#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/LauncherType.h"
#include "launcher/core/controller/MethodCall.h"
#include "tests/launcher/core/controller/products/ProductManagerFixture.h"

namespace {

using model::DownloadState;
using model::ProductState;
using product_test::contentOf;

// The longest a test waits for the answer to one method call.
constexpr auto kLimit = std::chrono::seconds(60);

// Binary mode and raw buffer iterators keep the program's bytes unchanged, which it needs to run
// after being installed as quellmar.exe.
std::string gameProgram() {
    std::ifstream in(PRODUCT_TEST_GAME, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Joins the text without escaping, so the id must not contain quotes or backslashes. "quellmar"
// gives {"productId": "quellmar"}.
std::string productParams(const std::string& productId) {
    return R"({"productId": ")" + productId + R"("})";
}

// As in productParams(), the id goes in unescaped.
std::string downloadParams(const std::string& downloadId) {
    return R"({"downloadEntryId": ")" + downloadId + R"("})";
}

// Here a LauncherController owns the product manager and the fixture's manager_ stays empty. Use
// call(), start() and instanceIdle() in place of run(), request() and restsIdle(), which need
// manager_. The helpers that only read the models work unchanged.
class ProductOperationsTest : public product_test::ProductManagerFixture {
protected:
    void SetUp() override {
        ProductManagerFixture::SetUp();
        // A known device id keeps the release selection and the saved bytes fixed.
        folder_.write("work/launcher_settings.json", R"({"deviceId": 5})");
    }

    // The controller goes first, while the service and folders it uses still exist. The launcher
    // type is stored outside the test object, so it has to be set back for the tests that follow.
    void TearDown() override {
        controller_.reset();
        controller::storeLauncherType(controller::launcherTypeJava);
        ProductManagerFixture::TearDown();
    }

    // The launcher type is stored before the controller is built. With active set to false the
    // controller has its method table but no product manager.
    void makeController(bool active = true) {
        controller::storeLauncherType(controller::launcherTypeQuellmar);
        controller::ControllerServiceSettings services;
        services.products.productsUrl = service_.httpUrl("/v1/products");
        // A short delay, so that a test waiting for the saved settings file is soon done.
        services.quellmarSettings.saveDelay = std::chrono::milliseconds(20);
        controller_ = std::make_shared<controller::LauncherController>(
            &fs_, folder_.at("work"), std::nullopt, std::nullopt, std::nullopt, active, services);
    }

    // Returns at once with the future, so a test can send further calls while this one is still
    // running; call() is the variant that waits.
    std::future<controller::MethodResult<std::string>> start(const std::string& name,
                                                             const std::string& parameters) {
        return controller::callMethodJson(controller_->methodTable(), name, parameters,
                                          controller_->tasks(),
                                          controller::LauncherController::isKnownMethod(name));
    }

    static std::optional<std::string> outcome(
        std::future<controller::MethodResult<std::string>>& answer) {
        if (answer.wait_for(kLimit) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return "no answer";
        }
        // get() empties the future, so each answer can be read only once.
        const auto result = answer.get();
        return result.failed() ? result.error() : std::nullopt;
    }

    // The call's error text, or nothing when it succeeded.
    std::optional<std::string> call(const std::string& name, const std::string& parameters) {
        auto answer = start(name, parameters);
        return outcome(answer);
    }

    // Needs an active controller, because productManager() is null without one.
    std::shared_ptr<controller::tarvelund_quellmar::ProductInstance> instance() {
        return controller_->productManager()->findInstance(product_test::kProductId);
    }

    // An instance that is still busy refuses most operations, so tests wait here between two calls
    // that each need it at rest.
    bool instanceIdle() {
        const auto product = instance();
        return eventually([&] { return product->state() == ProductState::Idle; });
    }

    // Empty when the queue has no entry for the product. An empty result is unequal to every
    // state, which matters to callers that compare with "!=".
    std::optional<DownloadState> downloadState() {
        const auto queue = downloads();
        const auto found = queue.pool.find("download-quellmar");
        return found == queue.pool.end() ? std::nullopt
                                         : std::optional<DownloadState>(found->second.state);
    }

    // Returns a copy, so the store is not held while the test makes its next call.
    model::tarvelund_quellmar::LauncherSettings settings() {
        ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor access;
        return access.read();
    }

    profiles_test::LogCapture log_;
    // Shared, because calls in flight may hold a share too. Resetting this pointer destroys the
    // controller only when no other share is left.
    std::shared_ptr<controller::LauncherController> controller_;
};

TEST_F(ProductOperationsTest, AnUnknownProductOrBadParametersFailEveryStateChange) {
    makeController();
    // One row per call: the method, its parameters and the whole error text expected. An unknown
    // id, an empty id and a missing id must all end in the method's own error.
    struct Case {
        const char* method;
        std::string parameters;
        const char* error;
    };
    const Case cases[] = {
        {"launchProduct", productParams("nothing"), "Failed to launch product"},
        {"installProduct", productParams("nothing"), "Failed to install product"},
        {"removeProduct", R"({"productId": "nothing", "removeSaveData": true})",
         "Failed to remove product"},
        {"removeProduct", "{}", "Failed to remove product"},
        {"repairProduct", productParams("nothing"), "Failed to repair product"},
        {"updateProductInfo", productParams("nothing"), "Failed to update product info"},
        {"updateProductInfo", productParams(""), "Failed to update product info"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.parameters);
        EXPECT_EQ(call(c.method, c.parameters), c.error);
    }
    // Five of the seven rows name the product "nothing". The row without an id and the one with an
    // empty id do not add to this message.
    EXPECT_EQ(log_.count("Failed to find product instance nothing"), 5u);

    for (const char* method : {"launchProduct", "removeProduct", "pauseDownload", "setChannel"}) {
        SCOPED_TRACE(method);
        // One object gives every field the wrong type, so each method trips over the parameter it
        // reads, whichever that is.
        const auto error = call(method, R"({"productId": 4, "removeSaveData": "yes",
                                            "downloadEntryId": 4, "value": 4})");
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("Failed to parse parameters to"), std::string::npos) << *error;
    }
    // Nothing is published here and the call still succeeds, whereas requesting UpdateProductInfo
    // directly from a manager ends in an error when there is no manifest.
    EXPECT_EQ(call("updateProductInfo", productParams("quellmar")), std::nullopt);
}

TEST_F(ProductOperationsTest, DownloadsWithoutAProductAreUnknown) {
    makeController();
    {
        // Builds the two ways a lookup can break off: entry 41 has no game instance at all, and
        // entry 42 leads to an instance without a product id. "download-none" is not even in the
        // queue. The inner block ends the batch before the calls read the models.
        ModelChangeBatch<model::DownloadQueue, model::GameInstances> batch;
        batch.write<model::DownloadQueue>().pool["download-orphan"].gameInstanceId = 41;
        batch.write<model::DownloadQueue>().pool["download-plain"].gameInstanceId = 42;
        model::GameInstance plain;
        plain.id = 42;
        batch.write<model::GameInstances>().instances.push_back(plain);
    }
    for (const std::string id : {"download-none", "download-orphan", "download-plain"}) {
        SCOPED_TRACE(id);
        // Pausing or cancelling an unknown download counts as a success and leaves only a log
        // line, whereas resuming it fails.
        EXPECT_EQ(call("pauseDownload", downloadParams(id)), std::nullopt);
        EXPECT_EQ(call("cancelDownload", downloadParams(id)), std::nullopt);
        EXPECT_EQ(call("resumeDownload", downloadParams(id)), "Fail");
        EXPECT_TRUE(
            log_.contains("Failed to lookup product for download " + id + ", so can't pause it"));
        EXPECT_TRUE(
            log_.contains("Failed to lookup product for download " + id + ", so can't cancel it"));
        EXPECT_TRUE(
            log_.contains("Failed to lookup product for download " + id + ", so can't resume it"));
    }
}

TEST_F(ProductOperationsTest, WithoutAProductManagerEveryProductOperationFails) {
    // A child process's controller has the table and nothing behind it.
    makeController(false);
    ASSERT_EQ(controller_->productManager(), nullptr);
    {
        // Queue entry, game instance and product id form a complete chain here, so the lookup of
        // the download can succeed and only the absent manager is left to cause the failure.
        ModelChangeBatch<model::DownloadQueue, model::GameInstances> batch;
        batch.write<model::DownloadQueue>().pool["download-quellmar"].gameInstanceId = 43;
        model::GameInstance product;
        product.id = 43;
        product.productId = "quellmar";
        batch.write<model::GameInstances>().instances.push_back(product);
    }
    const std::pair<const char*, const char*> cases[] = {
        {"launchProduct", "Failed to launch product"},
        {"installProduct", "Failed to install product"},
        {"removeProduct", "Failed to remove product"},
        {"repairProduct", "Failed to repair product"},
        {"updateProductInfo", "Failed to update product info"},
        {"pauseDownload", "Failed to pause product download"},
        {"resumeDownload", "Failed to resume product download"},
        {"cancelDownload", "Failed to cancel product download"},
    };
    for (const auto& [method, error] : cases) {
        SCOPED_TRACE(method);
        // One text carries both ids; each method reads the one it needs and is not disturbed by
        // the other.
        EXPECT_EQ(
            call(method, R"({"productId": "quellmar", "downloadEntryId": "download-quellmar"})"),
            error);
    }
}

TEST_F(ProductOperationsTest, TheSettersWriteTheSettingsAndTheFileIsSaved) {
    makeController();
    std::filesystem::create_directories(folder_ / "Games");
    const std::string games = (folder_ / "Games").string();
    // Written through the JSON library and not joined by hand, so that any character in the path
    // is escaped correctly.
    Json::Value dir;
    dir["dir"] = games;
    EXPECT_EQ(call("setProductLibraryDir", Json::writeString(Json::StreamWriterBuilder(), dir)),
              std::nullopt);
    EXPECT_EQ(call("setLocale", R"({"value": ""})"), std::nullopt);
    // A channel the launcher does not know is kept as given.
    EXPECT_EQ(call("setChannel", R"({"value": "Nightly"})"), std::nullopt);
    EXPECT_EQ(settings().productLibraryDir, games);
    EXPECT_EQ(settings().locale, "");
    EXPECT_EQ(settings().channel, "Nightly");
    // Sets the locale a second time, so the file matches the expected text only after the latest
    // value has been saved.
    EXPECT_EQ(call("setLocale", R"({"value": "fr-FR"})"), std::nullopt);

    // The whole file is compared, including order and whitespace: the keys are sorted by name and
    // indented with tabs. deviceId 5 comes from the file written in SetUp(), and customChannels is
    // still empty because the unknown channel joins it only at the next start.
    const std::string expected =
        "{\n"
        "\t\"channel\" : \"Nightly\",\n"
        "\t\"customChannels\" : [],\n"
        "\t\"deviceId\" : 5,\n"
        "\t\"formatVersion\" : 0,\n"
        "\t\"locale\" : \"fr-FR\",\n"
        "\t\"productLibraryDir\" : \"" +
        games +
        "\"\n"
        "}";
    // The save comes after a delay and apart from the call, so the file is polled until it holds
    // the last value.
    EXPECT_TRUE(eventually([&] { return read("work/launcher_settings.json") == expected; }))
        << read("work/launcher_settings.json");

    // The next start adds the unknown channel to the custom ones.
    controller_.reset();
    {
        // Clears the settings left in the model, so that the values checked below can only have
        // come from the saved file.
        ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor access;
        access.write() = {};
    }
    makeController();
    EXPECT_EQ(settings().channel, "Nightly");
    EXPECT_EQ(settings().customChannels, std::vector<std::string>{"Nightly"});
    EXPECT_EQ(settings().productLibraryDir, games);
}

// A library folder that is not there, or is a file, is refused with its
// reason and the setting stays; empty goes back to the launcher's own folder.
TEST_F(ProductOperationsTest, TheLibraryFolderMustBeAnExistingFolder) {
    makeController();
    folder_.write("a-file", "not a folder");
    const struct {
        std::string dir;
        std::optional<std::string> error;
    } cases[] = {{(folder_ / "missing").string(), "LIBRARY_FOLDER_MISSING"},
                 {(folder_ / "a-file").string(), "LIBRARY_FOLDER_NOT_A_FOLDER"},
                 {"", std::nullopt}};
    // Taken before the loop, since both refused folders must leave this value in place. The empty
    // folder is the last case because it is the one that changes the setting.
    const std::string before = settings().productLibraryDir;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.dir);
        Json::Value dir;
        dir["dir"] = entry.dir;
        EXPECT_EQ(call("setProductLibraryDir", Json::writeString(Json::StreamWriterBuilder(), dir)),
                  entry.error);
        // A row with an error expects the old folder; the row without one expects the setting to
        // be empty.
        EXPECT_EQ(settings().productLibraryDir, entry.error ? before : "");
    }
}

TEST_F(ProductOperationsTest, InstallIntoTheChosenLibraryRepairLaunchAndRemove) {
    publish("1.0", {{"quellmar.exe", {gameProgram(), true, false, true}},
                    {"data/world.txt", {contentOf("world", 20000), false, true}}});
    makeController();
    const std::filesystem::path library = folder_ / "library2";
    std::filesystem::create_directories(library);
    Json::Value dir;
    dir["dir"] = library.string();
    EXPECT_EQ(call("setProductLibraryDir", Json::writeString(Json::StreamWriterBuilder(), dir)),
              std::nullopt);
    // Changing the library may leave the instance busy for a moment, and an installation requested
    // then could be refused.
    ASSERT_TRUE(instanceIdle());

    EXPECT_EQ(call("installProduct", productParams("quellmar")), std::nullopt);
    // The chosen library takes the place of "app/products", while the two levels below it stay the
    // same: the product folder and the game folder inside it.
    const std::string game = "library2/quellmar/quellmar/";
    EXPECT_EQ(read(game + "data/world.txt"), contentOf("world", 20000));
    EXPECT_EQ(read("library2/quellmar/.version"), "1.0");
    EXPECT_EQ(instance()->installedVersion(), "1.0");

    folder_.write(game + "data/world.txt", "damaged");
    // The answer to a call can arrive before the instance has come to rest, so each further
    // operation waits for Idle first.
    ASSERT_TRUE(instanceIdle());
    EXPECT_EQ(call("repairProduct", productParams("quellmar")), std::nullopt);
    EXPECT_EQ(read(game + "data/world.txt"), contentOf("world", 20000));

    // Written after the repair and before the launch, because the game reads its steps from this
    // file when it starts.
    folder_.write(game + "play.txt", "out:hello from the library\nexit:0\n");
    ASSERT_TRUE(instanceIdle());
    EXPECT_EQ(call("launchProduct", productParams("quellmar")), std::nullopt);
    EXPECT_TRUE(eventually([&] { return log_.contains("[quellmar]: hello from the library"); }));
    // The product cannot be removed while its game is running, so the test waits for the exit
    // before it goes on.
    EXPECT_TRUE(eventually(
        [&] { return log_.contains("Product application 'quellmar' exited successfully"); }));

    ASSERT_TRUE(instanceIdle());
    EXPECT_EQ(call("removeProduct", R"({"productId": "quellmar", "removeSaveData": true})"),
              std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(library / "quellmar"));
}

TEST_F(ProductOperationsTest, ADownloadInFlightIsPausedResumedAndCancelled) {
    const std::size_t size = 3000000;
    const std::string big(size, 't');
    publish("1.0",
            {{"quellmar.exe", {"#!/bin/sh\nexit 0\n", true, false, true}}, {"big.bin", {big}}});
    const std::string route = "/files/" + vashel::sha1Hex(big);
    // The download stays in flight after its first bytes until the end of the test.
    service_.serveTrickleHeld(route, size, 16384, 65536);
    makeController();
    ASSERT_TRUE(instanceIdle());

    // Uses start() and not call(), which would block until an installation that cannot finish had
    // ended.
    auto installing = start("installProduct", productParams("quellmar"));
    const std::filesystem::path staged =
        folder_ / "app/products/cache/quellmar.part" / vashel::sha1Hex(big);
    // Pause and cancel find their product by way of the queue entry and the game instance's
    // product id. Both must exist along with the staged file, or the calls below would only report
    // an unknown download.
    ASSERT_TRUE(eventually([&] {
        const auto product = gameInstance();
        return std::filesystem::exists(staged) && downloadState() && product && product->productId;
    }));

    // While it installs, nothing but the download's own requests is taken.
    for (const char* method : {"launchProduct", "repairProduct", "removeProduct"}) {
        SCOPED_TRACE(method);
        const auto error = call(method, productParams("quellmar"));
        ASSERT_TRUE(error);
        // Only the common beginning of the error is checked, because the rest differs from method
        // to method.
        EXPECT_EQ(error->rfind("Failed to ", 0), 0u) << *error;
    }
    EXPECT_EQ(call("updateProductInfo", productParams("quellmar")),
              "Failed to update product info");

    EXPECT_EQ(call("pauseDownload", downloadParams("download-quellmar")), std::nullopt);
    EXPECT_TRUE(eventually([&] { return downloadState() == DownloadState::Paused; }));
    // Pausing does not answer the installation call; its future stays open until the cancel.
    EXPECT_EQ(installing.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    // Not waited for here: the transfer is still held, so the answer is collected only after the
    // cancel has ended the download.
    auto resumed = start("resumeDownload", downloadParams("download-quellmar"));
    // Also true if the queue entry is gone, since an empty state is unequal to Paused.
    EXPECT_TRUE(eventually([&] { return downloadState() != DownloadState::Paused; }));
    EXPECT_EQ(call("cancelDownload", downloadParams("download-quellmar")), std::nullopt);
    // The cancel ends both open calls, the installation and the resume, and neither of them
    // reports an error.
    EXPECT_EQ(outcome(installing), std::nullopt);
    EXPECT_EQ(outcome(resumed), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "app/products/cache/quellmar.part"));
    // Nothing is left of the download but empty folders.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_ / "app")) {
        // Goes through everything below the app folder, so a stray staged file or record fails the
        // test wherever it lies.
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
    EXPECT_TRUE(instanceIdle());
    EXPECT_FALSE(gameInstance());
}

TEST_F(ProductOperationsTest, ShutdownDuringADownloadEndsItsWorkAndTheNextStartFinishes) {
    const std::size_t size = 3000000;
    const std::string big(size, 't');
    const std::map<std::string, FileSpec> files = {
        {"quellmar.exe", {"#!/bin/sh\nexit 0\n", true, false, true}}, {"big.bin", {big}}};
    publish("1.0", files);
    const std::string route = "/files/" + vashel::sha1Hex(big);
    const std::filesystem::path staged =
        folder_ / "app/products/cache/quellmar.part" / vashel::sha1Hex(big);
    // The shutdown has to work both with a transfer running and with one that is paused, so the
    // whole sequence runs once for each.
    const struct {
        const char* phase;
        bool pausedFirst;
    } cases[] = {{"downloading", false}, {"paused", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        // The download stays in flight after its first bytes until the next start.
        auto gate = service_.serveTrickleHeld(route, size, 16384, 65536);
        makeController();
        ASSERT_TRUE(instanceIdle());
        // A page's call in flight holds the controller, as the bridge's reply
        // does; like the bridge, nothing keeps the reply task's future.
        auto replied = std::make_shared<std::atomic<bool>>(false);
        // The continuation holds its own share of the controller and sets the flag when the
        // installation call is answered. The flag is shared as well, so it stays valid for as long
        // as the task needs it.
        controller_->tasks().then(
            start("installProduct", productParams("quellmar")),
            [held = controller_, replied](std::future<controller::MethodResult<std::string>>) {
                *replied = true;
            });
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(staged); }));
        if (c.pausedFirst) {
            // The pause is answered while the installation call stays open, so the shutdown still
            // finds that call unanswered in this round.
            EXPECT_EQ(call("pauseDownload", downloadParams("download-quellmar")), std::nullopt);
            ASSERT_TRUE(eventually([&] { return downloadState() == DownloadState::Paused; }));
        }

        // A weak pointer observes the controller without keeping it alive, so it can show below
        // whether the last share is gone.
        const std::weak_ptr<controller::LauncherController> watched = controller_;
        const auto stopping = std::chrono::steady_clock::now();
        // Must come before the reset. The waiting continuation holds another share, so dropping
        // this one alone would not destroy the controller.
        controller_->shutdown();
        controller_.reset();
        // Every thread it started has ended, the page call's too, which held
        // the last share; the held transfer was not waited for (the service
        // would hold it for good).
        EXPECT_TRUE(watched.expired());
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(30));
        EXPECT_TRUE(log_.contains("ProductManager was stopped successfully"));
        // The installation call must be answered even though its download never finished; a page
        // waiting for the reply would otherwise wait without end.
        EXPECT_TRUE(*replied);

        // Recorded as it was: the staged download kept, no version, not installed.
        EXPECT_TRUE(std::filesystem::exists(staged));
        // Without .version the next start does not take the stopped download for an installed
        // product.
        EXPECT_FALSE(std::filesystem::exists(folder_ / (productDir() + ".version")));
        // Lets go of the transfer that the service still holds, before the next round sets up the
        // route again.
        gate->open();
    }

    // The next start sees no installation and its install ends with the release.
    makeController();
    ASSERT_TRUE(instanceIdle());
    // The answer comes from a new controller that has only the folders left by the two stopped
    // rounds to go by.
    EXPECT_FALSE(product().isInstalled);
    EXPECT_EQ(call("installProduct", productParams("quellmar")), std::nullopt);
    // Compares all 3000000 bytes, so an error in joining the kept part with the rest would show.
    EXPECT_EQ(read(gameDir() + "big.bin"), big);
    EXPECT_EQ(read(productDir() + ".version"), "1.0");
    EXPECT_TRUE(eventually([&] { return product().isInstalled; }));
}

TEST_F(ProductOperationsTest, OnlyAFinishedInstallationCountsAsInstalled) {
    publish("1.0", {{"quellmar.exe", {"#!/bin/sh\nexit 0\n", true, false, true}},
                    {"data/world.txt", {contentOf("world", 20000)}}});
    // What is on disk, as an interrupted or a finished installation leaves it.
    const struct {
        // Each row names a situation, the files that exist in it and whether the product should
        // count as installed. Only the row with both .version and the game's program but without
        // .installing does.
        const char* state;
        std::vector<std::string> present;
        bool installed;
    } cases[] = {
        {"nothing", {}, false},
        {"a first installation stopped while placing files",
         {"quellmar.sha1", ".installing", "quellmar/quellmar.exe"},
         false},
        {"the SHA-1 list of a stopped first installation", {"quellmar.sha1"}, false},
        {"an update stopped while placing files",
         {".version", ".installing", "quellmar.sha1", "quellmar/quellmar.exe"},
         false},
        {"a version without the game", {".version", "quellmar.sha1"}, false},
        {"a finished installation", {".version", "quellmar.sha1", "quellmar/quellmar.exe"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Every row starts from an empty product folder, so files of the row before cannot change
        // the result.
        std::filesystem::remove_all(folder_ / productDir());
        for (const std::string& name : c.present) {
            // Apart from .version the files hold just "x". Even the row that counts as installed
            // has no real release in it, so the decision rests on which files are present and not
            // on their content.
            folder_.write(productDir() + name, name == ".version" ? "0.9" : "x");
        }
        // Made after the files, because the state on disk is judged when the controller starts.
        makeController();
        ASSERT_TRUE(instanceIdle());
        EXPECT_EQ(product().isInstalled, c.installed);
        // The installed row is not launched, as its program is only the letter "x".
        if (!c.installed) {
            // Any error text will do; an empty result would mean that the launch was accepted.
            EXPECT_TRUE(call("launchProduct", productParams("quellmar")))
                << "nothing to play is refused";
        }
        // The controller has to be gone before the next row deletes and rewrites the folder it
        // works on.
        controller_.reset();
    }

    // An install after an interrupted one completes it and the record goes.
    makeController();
    ASSERT_TRUE(instanceIdle());
    EXPECT_EQ(call("installProduct", productParams("quellmar")), std::nullopt);
    // The rows wrote version "0.9", so "1.0" shows that the release published at the start was
    // really installed.
    EXPECT_EQ(read(productDir() + ".version"), "1.0");
    EXPECT_FALSE(std::filesystem::exists(folder_ / (productDir() + ".installing")));
    EXPECT_EQ(read(gameDir() + "data/world.txt"), contentOf("world", 20000));
    // The model is polled, as its update may come later than the answer to the call.
    EXPECT_TRUE(eventually([&] { return product().isInstalled; }));
}

}  // namespace
