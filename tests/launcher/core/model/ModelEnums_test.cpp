/*
 * Checks how enum values travel through JSON and how launch errors are rendered as text and as
 * JSON. Enums are written by name, read without regard to case, and fall back to the record's
 * default when the input is not a valid name. The descriptor test pins the number of entries and
 * the last value of two enums, so adding a value to either of them means updating the counts here.
 */
#include "common/src/vashel/ReleaseSelection.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/GameVersions.h"
#include "launcher/core/model/LaunchError.h"
#include "launcher/core/model/ProductInfo.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "tests/launcher/core/model/JsonTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace model_test;
using model::GameInstanceState;
using model::LaunchErrors;

TEST(ModelEnums, WrittenAsTheirNamesAndInvalidOutsideTheirValues) {
    model::registerModelTypes();
    model::GameInstance instance;
    instance.state = GameInstanceState::Paused;
    EXPECT_EQ(writeText(instance), canonicalText(R"({"errors": [], "id": 0, "state": "Paused"})"));
    // A cast can put a number into the enum that has no name. Writing it gives the text INVALID
    // and does not fail.
    instance.state = static_cast<GameInstanceState>(11);
    EXPECT_EQ(writeText(instance), canonicalText(R"({"errors": [], "id": 0, "state": "INVALID"})"));

    JsonErrors errors;
    // INVALID is an output marker and not a readable name, so this round trip does not restore the
    // value: the read reports an error and state keeps its default, Waiting.
    auto back = readText<model::GameInstance>(writeText(instance), errors);
    EXPECT_TRUE(hasError(errors, ".state", "Invalid enum value"));
    EXPECT_EQ(back.state, GameInstanceState::Waiting);
}

TEST(ModelEnums, ReadIgnoringCaseAndRejectNumbersAndMisspellings) {
    model::registerModelTypes();
    JsonErrors errors;
    auto download =
        readText<model::Download>(R"({"state": "cancelled", "intent": "REPAIR"})", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(download.state, model::DownloadState::Cancelled);
    EXPECT_EQ(download.intent, model::DownloadIntent::Repair);

    // A number is refused whatever its value, so files do not depend on the numeric order of the
    // enum. The state keeps its default.
    auto numbered = readText<model::Download>(R"({"state": 4})", errors);
    EXPECT_TRUE(hasError(errors, ".state", "Expected enum name"));
    EXPECT_EQ(numbered.state, model::DownloadState::Idle);

    // One extra letter is enough to reject a name; there is no nearest match, and the default
    // LocalOnly stays.
    auto info = readText<model::tarvelund_java::GameVersionInfo>(R"({"status": "Readdy"})", errors);
    EXPECT_TRUE(hasError(errors, ".status", "Invalid enum value"));
    EXPECT_EQ(info.status, model::tarvelund_java::GameVersionStatus::LocalOnly);
}

TEST(ModelEnums, DescriptorsListTheirValuesInOrder) {
    model::registerModelTypes();
    auto products = reflection::enumEntries<model::ProductState>();
    // Stops on a wrong count before the last entry is examined. Ten entries ending in the value 9
    // fit a numbering that starts at 0.
    ASSERT_EQ(products.size(), 10u);
    EXPECT_EQ(products.back(), std::make_pair(std::string_view("NoAction"), std::int64_t{9}));
    EXPECT_EQ(enumName<model::ProductState>(), "ProductState");
    EXPECT_EQ(enumName<model::tarvelund_java::RuleAction>(), "RuleAction");
    EXPECT_EQ(enumName<vashel::SelectionStrategy>(), "SelectionStrategy");

    auto kinds = reflection::enumEntries<LaunchErrors>();
    ASSERT_EQ(kinds.size(), 34u);
    EXPECT_EQ(kinds.front().first, "CANT_READ_ASSET_INDEX");
    // With 34 entries the last value is 33, which makes 34 the first number without a name, as
    // used in the INVALID check of the next test.
    EXPECT_EQ(kinds.back(), std::make_pair(std::string_view("CANT_WRITE_FILE"), std::int64_t{33}));
}

TEST(LaunchErrorJson, KindOnlyAndFullForms) {
    model::registerModelTypes();
    // A default error is the first kind in the enum, and its unset parts add no keys.
    EXPECT_EQ(writeText(model::LaunchError()),
              canonicalText(R"({"error": "CANT_READ_ASSET_INDEX"})"));
    EXPECT_EQ(model::LaunchError(LaunchErrors::JAVA_MISSING).toString(), "JAVA_MISSING");
    // 34 is one past the last kind, so toString uses the same INVALID text as the JSON writer.
    EXPECT_EQ(model::LaunchError(static_cast<LaunchErrors>(34)).toString(), "INVALID");

    JsonErrors errors;
    auto error = readText<model::LaunchError>(R"({"error": "java_missing"})", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(error.error, LaunchErrors::JAVA_MISSING);

    // Fills the optional parts so that both full forms can be compared. Assigning file directly,
    // instead of calling setFile, keeps this test off the filesystem and allows a Windows path on
    // any platform.
    error.addDetails("no javaw.exe").setUrl("http://127.0.0.1/jre").setName("jre-x86");
    error.file = model::LaunchErrorFile{
        {}, "C:\\jre\\bin\\javaw.exe", "javaw.exe", model::LaunchErrorFileState::Nonexistent};
    // The text form gives one labelled line per part that is set, and for the file it shows just
    // the path. The filename and the state appear in the JSON form alone.
    EXPECT_EQ(error.toString(),
              "JAVA_MISSING\nDetails: no javaw.exe\nURL: http://127.0.0.1/jre\nName: jre-x86\n"
              "File: C:\\jre\\bin\\javaw.exe");
    // The doubled backslashes here are JSON escapes inside a raw string, while those above are C++
    // escapes; both stand for single backslashes in the path.
    EXPECT_EQ(writeText(error), canonicalText(R"({"error": "JAVA_MISSING",
        "details": "no javaw.exe", "url": "http://127.0.0.1/jre", "name": "jre-x86",
        "file": {"path": "C:\\jre\\bin\\javaw.exe", "filename": "javaw.exe",
                 "exists": "Nonexistent"}})"));
}

}  // namespace
