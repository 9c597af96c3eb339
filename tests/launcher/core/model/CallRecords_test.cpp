/*
 * Checks how JSON text becomes the model's call and answer records and how records become JSON
 * again. A read collects its problems in an error list and still returns a record, so the tests
 * look at the path of an error as well as at the value left behind. Every test registers the model
 * types first, so each can run alone, and registering again in the same process has to be
 * harmless.
 */
#include "launcher/core/model/AccountResponse.h"
#include "launcher/core/model/ControllerParams.h"
#include "launcher/core/model/ControllerResults.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "launcher/core/model/SecurityChallenge.h"
#include "tests/launcher/core/model/JsonTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace model_test;

TEST(CallRecords, BareStringsReadIntoSingleFieldRecords) {
    model::registerModelTypes();
    JsonErrors errors;
    auto id = readText<IdParams>(R"("latest-release")", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(id.id, "latest-release");

    auto stored = readText<OptionalStringResult>(R"("remembered")", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(stored.value, "remembered");

    // PathParams also has a single field, yet a bare string is refused. The empty path in the
    // error means the root of the text.
    readText<PathParams>(R"("C:\\x")", errors);
    EXPECT_TRUE(hasError(errors, "", "Expected object")) << "only the three records parse text";
}

TEST(CallRecords, ResultsWriteOnlyWhatIsPresent) {
    model::registerModelTypes();
    EXPECT_EQ(writeText(OptionalStringResult()), canonicalText("{}"));
    EXPECT_EQ(writeText(XalUserResult()), canonicalText("{}"));
    XalUserResult user;
    // The first initialiser belongs to a part of XalUser that does not appear in the JSON; only
    // the gamertag and the picture are written.
    user.value = controller::XalUser{{}, "Hollin", "data:image/png;base64,iVBO"};
    EXPECT_EQ(writeText(user), canonicalText(R"({"value": {"gamerPic":
        "data:image/png;base64,iVBO", "gamertag": "Hollin"}})"));

    model::tarvelund_java::IPSecurityStateUI secured;
    secured.isSecure = true;
    // An empty list is written as [], unlike an unset optional, whose key is left out.
    EXPECT_EQ(writeText(secured), canonicalText(R"({"isSecure": true, "securityQuestions": []})"));

    ConfigurationIdParams deleted;
    deleted.id = "p1";
    EXPECT_EQ(writeText(deleted), canonicalText(R"({"id": "p1"})"));
    UpdateConfigurationParams created("p2",
                                      model::tarvelund_java::TarvelundJavaConfiguration("custom"));
    // The configuration has twelve described members, eight of them from its base, but only these
    // three appear. The two strings are written even though they are empty.
    EXPECT_EQ(writeText(created), canonicalText(R"({"id": "p2",
        "configuration": {"lastUsed": "", "name": "", "type": "custom"}})"));
}

TEST(CallRecords, ParameterRangesAndDefaults) {
    model::registerModelTypes();
    struct Case {
        const char* json;
        const char* error;
    };
    // The id is an unsigned 32-bit number: 4294967296 is 2^32, the first value that no longer
    // fits, while 4294967295 is accepted below. A number in quotes is not converted.
    const Case cases[] = {
        {R"({"id": -1})", "Value out of range"},
        {R"({"id": 4294967296})", "Value out of range"},
        {R"({"id": "5"})", "Expected non-negative integer"},
    };
    for (const Case& c : cases) {
        JsonErrors errors;
        auto params = readText<NumericIdParams>(c.json, errors);
        EXPECT_TRUE(hasError(errors, ".id", c.error)) << c.json;
        // A refused value leaves the field at its default and is not cut down to fit.
        EXPECT_EQ(params.id, 0u);
    }
    JsonErrors errors;
    EXPECT_EQ(readText<NumericIdParams>(R"({"id": 4294967295})", errors).id, 4294967295u);
    auto login = readText<LoginParams>(R"({"username": "a", "password": "b"})", errors);
    EXPECT_TRUE(errors.empty());
    // The key is absent from the text, which is no error and leaves the flag off.
    EXPECT_FALSE(login.keepLoggedIn);

    auto answers = readText<SecurityAnswersParams>(
        R"({"values": [{"id": 3, "answer": "Rex"}, {"id": -2, "answer": ""}]})", errors);
    EXPECT_TRUE(errors.empty());
    // Answer ids are signed, unlike the id of NumericIdParams, which refuses -1.
    EXPECT_EQ(answers.values[1].id, -2);
}

TEST(CallRecords, SecurityChallengeListReadsWideIds) {
    model::registerModelTypes();
    JsonErrors errors;
    auto list = readText<std::vector<SecurityChallenge>>(
        R"([{"answer": {"id": 8589934593}, "question": {"id": 39, "question": "Pet?"}}])", errors);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(list.size(), 1u);
    // 8589934593 is 2 * 2^32 + 1, so an id squeezed into 32 bits would come out as 1.
    EXPECT_EQ(list[0].answer.id, 8589934593u);
    EXPECT_EQ(list[0].question.question, "Pet?");
}

TEST(AccountResponse, ReadsAnswersWithUndeclaredKeys) {
    model::registerModelTypes();
    JsonErrors errors;
    auto answer = readText<AccountResponse>(R"({
        "accessToken": "at", "clientToken": "ct", "expires": 3600,
        "user": {"id": "u1", "username": "hollin", "secured": true, "newFlag": 1,
                 "properties": [{"name": "preferredLanguage", "value": "en",
                                 "languageCode": null, "source": "x"},
                                {"name": "n", "value": "v", "languageCode": "sv"}]},
        "availableProfiles": [{"id": "p1", "name": "Hollin", "createdAt": 1585000000000}],
        "userClaims": [{"id": "c", "value": "v"}]})",
                                            errors);
    // Extra keys are reported but do not stop the read: the values around them arrive as usual,
    // and a caller can choose to accept an answer with no other kind of error.
    EXPECT_TRUE(onlyUnknownKeys(errors));
    EXPECT_TRUE(hasError(errors, ".expires", "Unknown key"));
    EXPECT_TRUE(hasError(errors, ".user.properties[0].source", "Unknown key"));
    EXPECT_EQ(answer.accessToken, "at");
    EXPECT_TRUE(answer.user.secured);
    // An explicit null reads as an absent optional, without an error of its own.
    EXPECT_FALSE(answer.user.properties[0].languageCode);
    EXPECT_EQ(answer.user.properties[1].languageCode, "sv");
    EXPECT_EQ(answer.availableProfiles[0].createdAt, 1585000000000u);
    EXPECT_EQ(answer.selectedProfile.id, "") << "absent records keep their defaults";

    struct Case {
        const char* json;
        const char* path;
        const char* error;
    };
    // Wrong types and ranges are of another kind than unknown keys, so a caller that tolerates
    // extra keys still notices them. Quoted numbers and booleans count as wrong types.
    const Case failures[] = {
        {R"({"selectedProfile": {"createdAt": -1}})", ".selectedProfile.createdAt",
         "Value out of range"},
        {R"({"selectedProfile": {"createdAt": "1"}})", ".selectedProfile.createdAt",
         "Expected non-negative integer"},
        {R"({"user": {"blocked": "true"}})", ".user.blocked", "Expected boolean value"},
    };
    for (const Case& c : failures) {
        readText<AccountResponse>(c.json, errors);
        EXPECT_TRUE(hasError(errors, c.path, c.error)) << c.json;
        EXPECT_FALSE(onlyUnknownKeys(errors));
    }
}

}  // namespace
