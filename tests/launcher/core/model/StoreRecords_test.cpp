/*
 * Checks the JSON form of the records held in the model stores: their defaults, a full snapshot
 * with nested errors, and the rules for matching keys. Expected text is put through the same
 * parser and writer as the records, so it can be laid out freely. Reading starts from a default
 * record, which is why several cases check what remains when a key is missing. The last test reads
 * a record whose members are spread over a chain of base classes.
 */
#include "launcher/core/model/Constants.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/GameVersions.h"
#include "launcher/core/model/ModelInfo.h"
#include "launcher/core/model/ProductInfo.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "launcher/core/model/Skins.h"
#include "launcher/core/model/Users.h"
#include "tests/launcher/core/model/JsonTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace model_test;
namespace tj = model::tarvelund_java;

// One row of the table of defaults. The json member is an owning string because one row takes its
// text from modelInfoJson(), and a plain pointer into that temporary result would dangle.
struct Golden {
    const char* record;
    std::function<std::string()> write;
    std::string json;
};

// Builds the expected ModelInfo JSON from the name table, so this row follows the table when
// models are added; it does not check the names themselves.
std::string modelInfoJson() {
    std::string names;
    std::string events;
    for (std::string_view name : model::modelNameTable) {
        std::string quoted = "\"" + std::string(name) + "\"";
        // The comma goes in front of all names but the first, so there is no trailing comma for
        // the parser to meet. For names a and b the list becomes "a","b" and the event part "a":
        // "coreEvent.a","b": "coreEvent.b".
        names += (names.empty() ? "" : ",") + quoted;
        events +=
            (events.empty() ? "" : ",") + quoted + ": \"coreEvent." + std::string(name) + "\"";
    }
    return "{\"modelEventMap\": {" + events + "}, \"modelNames\": [" + names + "]}";
}

// Pins the defaults that readers of the stores see first. Some of them are not empty: Users starts
// offline, a product carries a title, and the byte counts of a download are written as strings,
// not numbers.
TEST(StoreRecords, DefaultsWriteTheGoldenJson) {
    model::registerModelTypes();
    const Golden cases[] = {
        {"ModelInfo", [] { return writeText(model::ModelInfo()); }, modelInfoJson()},
        {"Constants", [] { return writeText(model::Constants()); },
         R"({"defaultGameDirectory": "", "defaultJVMArguments": "", "defaultJavaExecutable": ""})"},
        {"DownloadQueue", [] { return writeText(model::DownloadQueue()); },
         R"({"completed": [], "current": [], "queued": []})"},
        {"Download", [] { return writeText(model::Download()); },
         R"({"currentBytes": "0", "gameInstanceId": 0, "id": "", "intent": "Install",
             "progress": 0.0, "state": "Idle", "totalBytes": "0"})"},
        {"GameInstances", [] { return writeText(model::GameInstances()); }, R"({"instances": []})"},
        {"GameInstance", [] { return writeText(model::GameInstance()); },
         R"({"errors": [], "id": 0, "state": "Waiting"})"},
        {"GameVersions", [] { return writeText(tj::GameVersions()); }, "{}"},
        {"ProductInfo", [] { return writeText(model::ProductInfo()); }, "{}"},
        {"Product", [] { return writeText(model::Product()); },
         R"({"hasPlatformSupport": false, "isInstalled": false, "platformSupport": [],
             "productId": "", "productTitle": "Quellmar Beta", "state": "Idle"})"},
        {"Skins", [] { return writeText(tj::Skins()); }, "{}"},
        {"Skin", [] { return writeText(tj::Skin()); },
         R"({"created": "", "id": "", "skinImage": "", "slim": false, "updated": ""})"},
        {"Users", [] { return writeText(tj::Users()); },
         R"({"clientToken": "", "offline": true, "selectedUserId": ""})"},
        {"User with a security state",
         [] {
             tj::User user;
             // Fills the security state to show that it stays in memory: the expected JSON has no
             // key for it, so it must not show up in anything written from a User.
             user.ipSecurityState = tj::IPSecurityState{false, {{1, 2}, {3, 4}, {5, 6}}};
             return writeText(user);
         },
         R"({"accessToken": "", "keepLoggedIn": false, "lastUsed": "", "selectedProfileId": "",
             "userClaims": [], "userData": {"id": "", "properties": [], "username": ""},
             "userProfiles": []})"},
    };
    for (const Golden& golden : cases) {
        // A mismatch does not end the loop, and the label tells which record differs.
        EXPECT_EQ(golden.write(), canonicalText(golden.json)) << golden.record;
    }
}

// Uses one instance with its optional parts filled and one with the bare minimum, so the same
// round trip covers nested records as well as keys that must stay absent.
TEST(StoreRecords, GameInstancesSnapshotRoundTrips) {
    model::registerModelTypes();
    const std::string text = R"({"instances": [
        {"id": 1, "productId": "tarvelund-java", "userId": "u1", "directory": "C:\\Games\\T",
         "downloadId": "d1", "state": "Crashed",
         "errors": [{"error": "CANT_RUN_JAVA", "details": "a\nb", "url": "http://127.0.0.1/x",
                     "name": "client", "file": {"path": "C:\\Games\\T\\client.jar",
                                                "filename": "client.jar", "exists": "Symlink"}}],
         "crash": {"versionId": "1.15.2", "crashReport": "Boom", "crashReportFile": "c.txt"}},
        {"id": 2, "state": "Running", "errors": []}]})";
    JsonErrors errors;
    auto instances = readText<model::GameInstances>(text, errors);
    EXPECT_TRUE(errors.empty());
    // Guards the indexing below, which would be undefined on a shorter list.
    ASSERT_EQ(instances.instances.size(), 2u);
    EXPECT_EQ(instances.instances[0].errors[0].file->exists, model::LaunchErrorFileState::Symlink);
    // Compares the entire snapshot, including the crash record and the escaped line break in
    // details, which the checks above do not touch.
    EXPECT_EQ(writeText(instances), canonicalText(text));
}

TEST(StoreRecords, ReadingMatchesKeysIgnoringCaseOnce) {
    model::registerModelTypes();
    JsonErrors errors;
    // The upper-case key fills textureId without an error, so matching ignores case for member
    // names as it does for enum names.
    auto skin = readText<tj::Skin>(R"({"TEXTUREID": "ab12", "id": "s1"})", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(skin.textureId, "ab12");

    // A key missing from the input leaves the default title in place.
    auto product = readText<model::Product>(R"({"productId": "quellmar"})", errors);
    EXPECT_EQ(product.productTitle, "Quellmar Beta");

    // Since case is ignored, id and ID name the same field. The second one is reported as a
    // duplicate instead of silently winning.
    readText<tj::Skin>(R"({"id": "a", "ID": "b"})", errors);
    EXPECT_TRUE(hasError(errors, ".id", "Field has multiple values"));

    // A key that matches no member even without regard to case is reported under its own path.
    readText<tj::Skin>(R"({"id": "a", "shade": "dark"})", errors);
    EXPECT_TRUE(hasError(errors, ".shade", "Unknown key"));
}

// Supplies keys that belong to different levels of the inheritance chain. A level left out of the
// type registration would make its keys unknown and show up in the error list.
TEST(StoreRecords, GameVersionInfoReadsEveryLevelOfItsBaseChain) {
    model::registerModelTypes();
    JsonErrors errors;
    auto info = readText<tj::GameVersionInfo>(
        R"({"id": "1.15.2", "type": "release", "url": "http://127.0.0.1/1.15.2.json",
            "time": "t", "releaseTime": "r", "mainClass": "a.Main", "minimumLauncherVersion": 21,
            "assets": "1.15", "jar": "1.15.2", "inheritsFrom": "1.15", "libraries": [],
            "rules": [], "arguments": {"game": [], "jvm": []}, "tarvelundArguments": "--demo"})",
        errors);
    EXPECT_TRUE(errors.empty());
    // status, hasManifest and manifestHash are not in the input, so these lines check defaults,
    // while the ones after them check values that were read.
    EXPECT_EQ(info.status, tj::GameVersionStatus::LocalOnly);
    EXPECT_FALSE(info.hasManifest);
    EXPECT_EQ(info.manifestHash, "");
    EXPECT_EQ(info.id, "1.15.2");
    EXPECT_EQ(info.url, "http://127.0.0.1/1.15.2.json");
    EXPECT_EQ(info.inheritsFrom, "1.15");
    EXPECT_EQ(info.tarvelundArguments, "--demo");

    // Moves two members away from their defaults before writing. With the defaults left in place,
    // the second read would pass even if these members were never written.
    info.status = tj::GameVersionStatus::Ready;
    info.hasManifest = true;
    auto again = readText<tj::GameVersionInfo>(writeText(info), errors);
    EXPECT_EQ(again.status, tj::GameVersionStatus::Ready);
    EXPECT_TRUE(again.hasManifest);
    EXPECT_EQ(again.mainClass, "a.Main");
}

}  // namespace
