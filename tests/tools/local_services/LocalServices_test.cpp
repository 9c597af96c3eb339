// The local services program as the run command starts it: a real process
// whose published content the project's own net queue fetches through the
// certificate bundle it wrote, and the real bootstrap updating from it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetHandler.h"
#include "common/src/net/NetQueue.h"
#include "common/src/vashel/Sha1.h"
#include "tests/fixtures/bootstrap_tree/BootstrapTree.h"
#include "tests/fixtures/local_services_process/LocalServicesProcess.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using vantor::test::BootstrapTree;

// Binary mode keeps the bytes as they are, which the digest comparisons need; a file that cannot
// be opened gives an empty string.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What one fetch came to. A refusal such as 401 leaves ok false, and status and body are still
// filled from the request.
struct Answer {
    bool ok = false;
    int status = 0;
    std::string body;
};

// SetUp only prepares the folder and a tiny runtime; a test calls start() itself, and may call it
// again after dropping the services and the queue. The state folder stays the same then, which the
// test of kept sign-ins relies on.
class LocalServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vantor::net::initNetworking());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep programs running side by side out of one
        // another's folders.
        folder_ = fs::temp_directory_path() / ("local-services-" + std::string(info->name()) + "-" +
                                               std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "runtime" / "bin");
        // The temporary stream closes at the end of the statement, so the script is on disk before
        // its permissions change.
        std::ofstream(folder_ / "runtime" / "bin" / "java") << "#!/bin/sh\nexit 0\n";
        // The executable bit must be set before the services start: the published manifest is
        // later expected to mark bin/java executable.
        fs::permissions(folder_ / "runtime" / "bin" / "java", fs::perms::owner_all);
        std::ofstream(folder_ / "runtime" / "release") << "JAVA_VERSION=\"17\"\n";
    }
    void TearDown() override {
        // The process and the queue go first, since the state folder the services were given lies
        // inside the folder removed last.
        services_.reset();
        queue_.reset();
        fs::remove_all(folder_);
    }

    // Starts the services and builds a queue that trusts them. The order is fixed: the environment
    // is read once the services report ready, and the queue needs the bundle path from it. A
    // failed assertion here returns from this method alone, so the tests check HasFailure() after
    // calling it.
    void start() {
        services_ = std::make_unique<vantor::test::LocalServicesProcess>(
            LOCAL_SERVICES_PROGRAM, folder_ / "state",
            std::vector<std::string>{"--game-jar", TEST_GAME_JAR, "--data-mb", "1", "--core",
                                     FAKE_CORE, "--runtime", (folder_ / "runtime").string()});
        ASSERT_TRUE(services_->waitForReady()) << services_->readyLine();
        environment = services_->environment();
        vantor::net::NetQueueSettings settings;
        settings.caBundlePath = environment["VANTOR_CA_BUNDLE"];
        queue_ = vantor::net::NetQueue::create(settings);
    }

    // Sends one request and blocks until it is finished. The future is taken before queueing, and
    // the result and the buffer are read only after the wait, when the request is done.
    Answer fetch(const std::string& url,
                 vantor::net::NetRequest::Method method = vantor::net::NetRequest::Method::Get,
                 const std::string& body = {},
                 const std::map<std::string, std::string>& headers = {}) {
        auto request = std::make_shared<vantor::net::NetRequest>(url);
        auto handler = std::make_shared<vantor::net::DownloadToStringBufferHandler>();
        request->method = method;
        request->body = body;
        request->headers = headers;
        request->setHandler(handler);
        auto done = request->getFuture();
        queue_->enqueue(request);
        done.wait();
        return {request->result.state == vantor::net::NetRequest::State::Succeeded,
                request->result.httpCode, handler->buffer};
    }

    // Returns a value, so it can't use the ASSERT macros, which need a void function; after a
    // failure the test goes on with whatever was parsed, possibly a null value.
    Json::Value fetchJson(const std::string& url) {
        const Answer answer = fetch(url);
        EXPECT_TRUE(answer.ok) << url << " " << answer.status;
        Json::Value value;
        EXPECT_TRUE(Json::Reader().parse(answer.body, value)) << url << ": " << answer.body;
        return value;
    }

    // Every file of a release manifest arrives with its announced digest.
    void expectFilesMatch(const Json::Value& release, std::size_t expectedFiles) {
        // The count is checked first: an empty list would otherwise pass the loop without a single
        // check.
        ASSERT_EQ(release["files"].size(), expectedFiles);
        for (const auto& name : release["files"].getMemberNames()) {
            const Json::Value& raw = release["files"][name]["downloads"]["raw"];
            const Answer file = fetch(raw["url"].asString());
            ASSERT_TRUE(file.ok) << name;
            EXPECT_EQ(file.body.size(), raw["size"].asUInt64()) << name;
            EXPECT_EQ(vashel::sha1Hex(file.body), raw["sha1"].asString()) << name;
        }
    }

    fs::path folder_;
    std::unique_ptr<vantor::test::LocalServicesProcess> services_;
    std::shared_ptr<vantor::net::NetQueue> queue_;
    std::map<std::string, std::string> environment;
};

TEST_F(LocalServicesTest, PublishesTheComponentsTheJavaGameAndTheSecondGame) {
    start();
    ASSERT_FALSE(HasFailure());

    // The path from here is product manifest, then a component's first entry, then that entry's
    // own manifest, then the files it lists.
    const Json::Value product = fetchJson(environment["VANTOR_UPDATE_MANIFEST_URL"]);
    ASSERT_TRUE(product.isMember("launcher-core"));
    ASSERT_TRUE(product.isMember("jre-x64"));
    const Json::Value core = fetchJson(product["launcher-core"][0]["manifest"]["url"].asString());
    expectFilesMatch(core, 1);
    // expectFilesMatch shows that download and manifest agree; this ties both to the very file the
    // services were given.
    EXPECT_EQ(vashel::sha1Hex(readFile(FAKE_CORE)),
              core["files"]["liblauncher.so"]["downloads"]["raw"]["sha1"].asString());
    const Json::Value runtime = fetchJson(product["jre-x64"][0]["manifest"]["url"].asString());
    // The two are bin/java and release, as SetUp wrote them.
    expectFilesMatch(runtime, 2);
    EXPECT_TRUE(runtime["files"]["bin/java"]["executable"].asBool());

    const Json::Value versions =
        fetchJson(environment["VANTOR_GAME_METADATA_URL"] + "/game/version_manifest.json");
    const std::string latest = versions["latest"]["release"].asString();
    // The version named as latest must also stand first in the list, and the checks below follow
    // that entry.
    ASSERT_EQ(versions["versions"][0]["id"].asString(), latest);
    const Answer versionText = fetch(versions["versions"][0]["url"].asString());
    ASSERT_TRUE(versionText.ok);
    // The version file's address contains the SHA-1 of its content, so the text itself is fetched
    // to compute it.
    EXPECT_THAT(versions["versions"][0]["url"].asString(),
                HasSubstr(vashel::sha1Hex(versionText.body)));
    Json::Value version;
    ASSERT_TRUE(Json::Reader().parse(versionText.body, version));
    EXPECT_EQ(version["mainClass"].asString(), "TestGame");
    const Answer jar = fetch(version["downloads"]["client"]["url"].asString());
    EXPECT_EQ(jar.body, readFile(TEST_GAME_JAR));
    EXPECT_EQ(vashel::sha1Hex(jar.body), version["downloads"]["client"]["sha1"].asString());

    // Any channel's address of the second game's product manifest is answered.
    const std::string secondGame =
        environment["VANTOR_PRODUCTS_URL"] + "/quellmar-beta/0123456789abcdef/linux-x64.json";
    const Answer productText = fetch(secondGame);
    ASSERT_TRUE(productText.ok);
    Json::Value secondProduct;
    ASSERT_TRUE(Json::Reader().parse(productText.body, secondProduct));
    const Json::Value& entry = secondProduct["quellmar-beta"][0];
    const Answer releaseText = fetch(entry["manifest"]["url"].asString());
    // The product's entry announces size and SHA-1 of the release manifest, so they are computed
    // on the text as received, before it is parsed.
    EXPECT_EQ(releaseText.body.size(), entry["manifest"]["size"].asUInt64());
    EXPECT_EQ(vashel::sha1Hex(releaseText.body), entry["manifest"]["sha1"].asString());
    Json::Value release;
    ASSERT_TRUE(Json::Reader().parse(releaseText.body, release));
    expectFilesMatch(release, 3);
    EXPECT_TRUE(release["files"]["quellmar.exe"]["executable"].asBool());
    // The same address without its last two parts must be refused.
    EXPECT_FALSE(fetch(environment["VANTOR_PRODUCTS_URL"] + "/quellmar-beta").ok);

    // Stopped here rather than in TearDown so that the exit code can be checked.
    EXPECT_EQ(services_->stop(), 0);
}

TEST_F(LocalServicesTest, TheFakeAccountsAnswerThroughTheBundle) {
    start();
    ASSERT_FALSE(HasFailure());
    const std::map<std::string, std::string> json = {{"Content-Type", "application/json"}};
    Json::Value login;
    login["username"] = environment["VANTOR_LOCAL_LEGACY_USER"];
    login["password"] = environment["VANTOR_LOCAL_LEGACY_PASSWORD"];
    login["clientToken"] = "local-test";
    const Answer signedIn = fetch(environment["VANTOR_AUTH_URL"] + "/authenticate",
                                  vantor::net::NetRequest::Method::Post,
                                  Json::writeString(Json::StreamWriterBuilder(), login), json);
    ASSERT_TRUE(signedIn.ok) << signedIn.status << " " << signedIn.body;
    EXPECT_THAT(signedIn.body, HasSubstr("accessToken"));
    // Nothing but the password changes, so the refusal must come from it.
    login["password"] = "wrong";
    EXPECT_FALSE(fetch(environment["VANTOR_AUTH_URL"] + "/authenticate",
                       vantor::net::NetRequest::Method::Post,
                       Json::writeString(Json::StreamWriterBuilder(), login), json)
                     .ok);

    const std::string skins = environment["VANTOR_ACCOUNT_API_URL"] + "/user/profile/p1/skins";
    // With a bearer header the skins are an empty JSON list; the same address without it answers
    // 401.
    EXPECT_EQ(
        fetch(skins, vantor::net::NetRequest::Method::Get, {}, {{"Authorization", "Bearer token"}})
            .body,
        "[]");
    EXPECT_EQ(fetch(skins).status, 401);

    // A new location answers three security questions once.
    const std::map<std::string, std::string> bearer = {{"Authorization", "Bearer token"},
                                                       {"Content-Type", "application/json"}};
    const std::string security = environment["VANTOR_ACCOUNT_API_URL"] + "/user/security/";
    using Method = vantor::net::NetRequest::Method;
    // Must come before the answers are posted: the same request succeeds at the end of this
    // exchange.
    EXPECT_FALSE(fetch(security + "location", Method::Get, {}, bearer).ok);
    Json::Value challenges;
    ASSERT_TRUE(Json::Reader().parse(fetch(security + "challenges", Method::Get, {}, bearer).body,
                                     challenges));
    ASSERT_EQ(challenges.size(), 3u);
    Json::Value answers = Json::arrayValue;
    for (const auto& challenge : challenges) {
        Json::Value answer;
        // Each answer carries the id found in its challenge, which ties it to the question; the
        // text is the same for the three.
        answer["id"] = challenge["answer"]["id"];
        answer["answer"] = "an answer";
        answers.append(answer);
    }
    EXPECT_TRUE(fetch(security + "location", Method::Post,
                      Json::writeString(Json::StreamWriterBuilder(), answers), bearer)
                    .ok);
    EXPECT_TRUE(fetch(security + "location", Method::Get, {}, bearer).ok);
    // The identity service and the services API are reached through the same bundle.
    EXPECT_NE(fetch(environment["VANTOR_IDENTITY_URL"] + "/").status, 0);
    // Any status other than 0 will do, a 404 as well: what counts is that a reply came back.
    EXPECT_NE(fetch(environment["VANTOR_SERVICES_API_URL"] + "/").status, 0);
}

// A local run keeps its sign-in and its answered questions from one start of
// the services to the next, as the real services do.
TEST_F(LocalServicesTest, SignInsAndAnswersAreKeptAcrossStarts) {
    start();
    ASSERT_FALSE(HasFailure());
    using Method = vantor::net::NetRequest::Method;
    const std::map<std::string, std::string> json = {{"Content-Type", "application/json"}};
    Json::Value login;
    login["username"] = environment["VANTOR_LOCAL_LEGACY_USER"];
    login["password"] = environment["VANTOR_LOCAL_LEGACY_PASSWORD"];
    login["clientToken"] = "local-test";
    const Answer signedIn = fetch(environment["VANTOR_AUTH_URL"] + "/authenticate", Method::Post,
                                  Json::writeString(Json::StreamWriterBuilder(), login), json);
    ASSERT_TRUE(signedIn.ok) << signedIn.status << " " << signedIn.body;
    Json::Value account;
    ASSERT_TRUE(Json::Reader().parse(signedIn.body, account));
    const std::map<std::string, std::string> bearer = {{"Authorization", "Bearer token"},
                                                       {"Content-Type", "application/json"}};
    // Only the path is kept in a variable: the base address is taken from the environment at each
    // use, because start() fills it anew.
    const std::string security = "/user/security/";
    Json::Value answers = Json::arrayValue;
    for (int id = 100; id < 103; ++id) {
        Json::Value answer;
        answer["id"] = id;
        answer["answer"] = "an answer";
        answers.append(answer);
    }
    ASSERT_TRUE(fetch(environment["VANTOR_ACCOUNT_API_URL"] + security + "location", Method::Post,
                      Json::writeString(Json::StreamWriterBuilder(), answers), bearer)
                    .ok);

    // Stopped and started again on the same state folder.
    services_.reset();
    queue_.reset();
    start();
    ASSERT_FALSE(HasFailure());
    Json::Value check;
    // The token comes from the first run, so the second can confirm it only if the sign-in was
    // kept.
    check["accessToken"] = account["accessToken"];
    check["clientToken"] = "local-test";
    EXPECT_TRUE(fetch(environment["VANTOR_AUTH_URL"] + "/validate", Method::Post,
                      Json::writeString(Json::StreamWriterBuilder(), check), json)
                    .ok);
    // No questions are answered in this run; success rests on those of the first.
    EXPECT_TRUE(fetch(environment["VANTOR_ACCOUNT_API_URL"] + security + "location", Method::Get,
                      {}, bearer)
                    .ok);
}

TEST_F(LocalServicesTest, TheBootstrapUpdatesFromItAndHandsOverToThePublishedCore) {
    start();
    ASSERT_FALSE(HasFailure());
    BootstrapTree tree(BOOTSTRAP_PROGRAM);
    // The bootstrap gets the same addresses and bundle path as the fixture's own queue, so it
    // updates from these services.
    for (const auto& [name, value] : environment) {
        tree.setEnvironment(name, value);
    }
    // The fake core writes the calls it gets to this file, which is how the test sees the
    // handover.
    const fs::path record = tree.path("core-calls.txt");
    tree.setEnvironment("VANTOR_FAKE_CORE_RECORD", record.string());
    // The fake core accepts only the second game's type, which is the default.
    tree.unsetEnvironment("VANTOR_LAUNCHER_TYPE");
    const auto run = tree.run({});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(readFile(tree.applicationFolder() / "game" / "liblauncher.so"), readFile(FAKE_CORE));
    EXPECT_TRUE(fs::exists(tree.applicationFolder() / "runtime" / "jre-x64" / "bin" / "java"));
    const std::string calls = readFile(record);
    EXPECT_THAT(calls, HasSubstr("SetLauncherType quellmar"));
    EXPECT_THAT(calls,
                HasSubstr("SetUpdateManifestURL " + environment["VANTOR_UPDATE_MANIFEST_URL"]));
    EXPECT_THAT(calls, HasSubstr("RunLauncher " + tree.workFolder().string()));

    // The developer's choice of launcher type reaches the core.
    tree.setEnvironment("VANTOR_LAUNCHER_TYPE", "2");
    // The core installed by the first run is used again. The fake core refuses this type, hence
    // exit code 1, yet the call must still be in the record.
    EXPECT_EQ(tree.run({"--skipUpdate"}).exitCode, 1);
    EXPECT_THAT(readFile(record), HasSubstr("SetLauncherType unified"));
}

}  // namespace
