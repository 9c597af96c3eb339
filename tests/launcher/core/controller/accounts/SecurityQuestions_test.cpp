/*
 * Calls getSecurityQuestions and validateSecurityQuestions on a real controller while a loopback
 * service plays the account API. The service's handlers answer from fixture fields that a test
 * changes between calls, under one mutex. The first method stores a security state in the user's
 * entry of the users model and the second reads it, so questions have to be fetched before answers
 * are accepted. SetUp leaves one selected user with a token; the tests then compare result texts,
 * error codes and the number of requests that went out.
 */
#include "tests/launcher/core/controller/accounts/AccountsFixture.h"

#include <mutex>
#include <vector>

namespace accounts_test {
namespace {

constexpr const char* kLocation = "/api/user/security/location";
constexpr const char* kChallenges = "/api/user/security/challenges";

// Builds the challenge list as text, so that a case can hold any ids. {{101, 5}, {102, 12}}
// becomes an array of two objects, the first with answer id 101 and question id 5. Question ids
// are long long to allow one beyond 32 bits.
std::string challengeList(std::initializer_list<std::pair<int, long long>> challenges) {
    std::string text = "[";
    for (const auto& [answerId, questionId] : challenges) {
        // Longer than the opening bracket means that an object is already there, so a comma has to
        // come first.
        if (text.size() > 1) {
            text += ",";
        }
        text += R"({"answer": {"id": )" + std::to_string(answerId) + R"(}, "question": {"id": )" +
                std::to_string(questionId) + R"(, "question": "Why?"}})";
    }
    return text + "]";
}

class SecurityQuestionsTest : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        service.handle(kLocation, [this](const vantor::test::LoopbackRequest& request,
                                         vantor::test::LoopbackResponse& response) {
            response.contentType = "application/json";
            std::lock_guard<std::mutex> guard(answersMutex);
            // Answers are posted to the same path that is read for the location check, so the
            // method tells the two apart.
            if (request.method == "POST") {
                answersBodies.push_back(request.body);
                response.status = answersStatus;
                // The body is the same for every status, so only the status tells an accepted POST
                // from a refused one.
                response.body = R"({"error": "wrong"})";
            } else {
                response.status = locationStatus;
            }
        });
        service.handle(kChallenges, [this](const vantor::test::LoopbackRequest&,
                                           vantor::test::LoopbackResponse& response) {
            std::lock_guard<std::mutex> guard(answersMutex);
            response.contentType = "application/json";
            response.body = challenges;
        });
        // The start-up check of the stored login has to end first, so that it does not run while
        // the user is written below.
        makeSettledController();
        ModelDataStore<Users>::Accessor store;
        auto& value = store.write();
        value.userMap["5ce3d8f0bdab8a5744d60820b4fa6e75"].accessToken = "token-1";
        value.selectedUserId = "5ce3d8f0bdab8a5744d60820b4fa6e75";
    }

    void answerAnswers(int status) {
        std::lock_guard<std::mutex> guard(answersMutex);
        answersStatus = status;
    }

    std::vector<std::string> answersReceived() {
        std::lock_guard<std::mutex> guard(answersMutex);
        return answersBodies;
    }

    // The requests that reached the account API.
    std::vector<vantor::test::LoopbackRequest> accountRequests() const {
        std::vector<vantor::test::LoopbackRequest> found;
        for (auto& request : service.requests()) {
            // With position 0, rfind matches only at the start of the path, so requests for other
            // content of the loopback service are left out.
            if (request.path.rfind("/api/", 0) == 0) {
                found.push_back(std::move(request));
            }
        }
        return found;
    }

    // Status 200 stands for a secured location, 403 for one that needs the questions. Both fields
    // change under one lock, so no handler runs between the two assignments.
    void answerLocation(int status, std::string list = "[]") {
        std::lock_guard<std::mutex> guard(answersMutex);
        locationStatus = status;
        challenges = std::move(list);
    }

    std::size_t requestsTo(const char* path) const { return service.requestCount(path); }

    controller::MethodResult<std::string> questions(
        const std::string& userId = "5ce3d8f0bdab8a5744d60820b4fa6e75") {
        return call("getSecurityQuestions", R"({"userId": ")" + userId + R"("})");
    }

    // The values are pasted in as raw JSON, so they must be a complete array. No user is named:
    // the method works on the selected one.
    controller::MethodResult<std::string> answer(const std::string& values) {
        return call("validateSecurityQuestions", R"({"values": )" + values + "}");
    }

    // Guards the four fields below, which the service's handlers and the test both use.
    std::mutex answersMutex;
    int locationStatus = 200;
    int answersStatus = 204;
    std::string challenges = "[]";
    std::vector<std::string> answersBodies;
};

// The id 7 is in none of the challenge lists, which shows that answers are matched by position and
// not by id. The quote and the backslash test the escaping of the request body.
const char* kThreeAnswers =
    R"([{"id": 7, "answer": "Blue"}, {"id": 7, "answer": "say \"hi\""}, {"id": 7, "answer": "a\\b"}])";

TEST_F(SecurityQuestionsTest, ASecuredLocationIsFinalForTheUser) {
    auto first = questions();
    ASSERT_FALSE(first.failed()) << *first.error();
    EXPECT_EQ(*first.value(), "{\n\t\"isSecure\" : true,\n\t\"securityQuestions\" : []\n}");
    EXPECT_EQ(requestsTo(kChallenges), 0u);
    auto requests = accountRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-1");

    EXPECT_FALSE(questions().failed());
    EXPECT_FALSE(answer(kThreeAnswers).failed());
    // Since answers would be posted to this path too, a count of 1 shows both that the location is
    // not checked again and that no answers were sent.
    EXPECT_EQ(requestsTo(kLocation), 1u);
}

struct ChallengeCase {
    const char* name;
    std::string list;
    const char* expected;  // the result JSON, or the error code
    bool failed;
};

TEST_F(SecurityQuestionsTest, AnUnsecuredLocationOffersThreeQuestions) {
    // Ids 0 and 40 are refused while 39 passes, and a list must have exactly three questions or
    // none; an empty one counts as secured despite the 403. Only the low 32 bits of an id are
    // used: 4294967301 is 2^32 + 5 and gives 5.
    const ChallengeCase cases[] = {
        {"three", challengeList({{101, 5}, {102, 12}, {103, 39}}),
         "{\n\t\"isSecure\" : false,\n\t\"securityQuestions\" : "
         "\n\t[\n\t\t5,\n\t\t12,\n\t\t39\n\t]\n}",
         false},
        {"empty", "[]", "{\n\t\"isSecure\" : true,\n\t\"securityQuestions\" : []\n}", false},
        {"question 0", challengeList({{1, 0}, {2, 12}, {3, 39}}), "RESULT_INDETERMINATE", true},
        {"question 40", challengeList({{1, 5}, {2, 40}, {3, 39}}), "RESULT_INDETERMINATE", true},
        {"two", challengeList({{1, 5}, {2, 12}}), "RESULT_INDETERMINATE", true},
        {"four", challengeList({{1, 5}, {2, 12}, {3, 13}, {4, 14}}), "RESULT_INDETERMINATE", true},
        {"not JSON", "<html>", "RESULT_INDETERMINATE", true},
        {"low 32 bits", challengeList({{1, 4294967301LL}, {2, 12}, {3, 39}}),
         "{\n\t\"isSecure\" : false,\n\t\"securityQuestions\" : "
         "\n\t[\n\t\t5,\n\t\t12,\n\t\t39\n\t]\n}",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Without the reset, the secured state left by the case "empty" would answer the later
            // ones without a request. The braces end the accessor before the controller works on
            // the same model.
            ModelDataStore<Users>::Accessor store;
            store.write().userMap["5ce3d8f0bdab8a5744d60820b4fa6e75"].ipSecurityState.reset();
        }
        answerLocation(403, c.list);
        auto result = questions();
        // Has to stop the test on a mismatch, because the next line dereferences the error or the
        // value according to c.failed.
        ASSERT_EQ(result.failed(), c.failed);
        EXPECT_EQ(c.failed ? *result.error() : *result.value(), c.expected);
    }
}

TEST_F(SecurityQuestionsTest, QuestionsNeedAKnownUserAndAReachableService) {
    auto unknown = questions("user-9999");
    ASSERT_TRUE(unknown.failed());
    EXPECT_EQ(*unknown.error(), "NO_SUCH_USER");
    EXPECT_EQ(requestsTo(kLocation), 0u);

    // Challenges that fail after a refused location: indeterminate, state kept as it was.
    answerLocation(403, challengeList({{101, 5}, {102, 12}, {103, 39}}));
    ASSERT_FALSE(questions().failed());
    // The location still answers 403, so this second call gets as far as the challenges and fails
    // there.
    service.serveStatus(kChallenges, 500);
    auto failed = questions();
    ASSERT_TRUE(failed.failed());
    EXPECT_EQ(*failed.error(), "RESULT_INDETERMINATE");
    ModelDataStore<Users>::Accessor store;
    const auto& state = store.read().userMap.at("5ce3d8f0bdab8a5744d60820b4fa6e75").ipSecurityState;
    ASSERT_TRUE(state);
    EXPECT_EQ(state->challenges.size(), 3u);
}

TEST_F(SecurityQuestionsTest, AnswersGoInTheOrderOfTheStoredChallenges) {
    auto early = answer(kThreeAnswers);
    ASSERT_TRUE(early.failed());
    EXPECT_EQ(*early.error(), "QUESTIONS_NOT_READY");

    answerLocation(403, challengeList({{101, 5}, {102, 12}, {103, 39}}));
    ASSERT_FALSE(questions().failed());

    // Two answers for three challenges are refused before anything is sent, hence no recorded
    // body.
    auto tooFew = answer(R"([{"id": 5, "answer": "Blue"}, {"id": 12, "answer": "Red"}])");
    ASSERT_TRUE(tooFew.failed());
    EXPECT_EQ(*tooFew.error(), "INVALID_ANSWERS");
    EXPECT_TRUE(answersReceived().empty());

    // Capturing starts before the rejected call, so the search for the answer text below covers
    // both submissions.
    CapturedLines log;
    answerAnswers(400);
    auto rejected = answer(kThreeAnswers);
    ASSERT_TRUE(rejected.failed());
    EXPECT_EQ(*rejected.error(), "INVALID_ANSWERS");

    answerAnswers(204);
    ASSERT_FALSE(answer(kThreeAnswers).failed());
    auto bodies = answersReceived();
    // The refused and the accepted submission; the one with too few answers never arrived. The ids
    // 101 to 103 in the body are the answer ids of the stored challenges, not the 7 that was
    // passed in.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1],
              "[\n"
              "    {\n"
              "        \"id\":101,\n"
              "        \"answer\":\"Blue\"\n"
              "    },{\n"
              "        \"id\":102,\n"
              "        \"answer\":\"say \\\"hi\\\"\"\n"
              "    },{\n"
              "        \"id\":103,\n"
              "        \"answer\":\"a\\\\b\"\n"
              "    }\n"
              "]\n");
    Json::Value parsed;
    std::istringstream(bodies[1]) >> parsed;
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[1]["answer"].asString(), "say \"hi\"");
    auto post = accountRequests().back();
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    EXPECT_EQ(post.header("Authorization"), "Bearer token-1");
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("Blue"), std::string::npos) << line;
    }

    // Accepted: secured without a further request, the questions kept.
    const std::size_t before = accountRequests().size();
    auto after = questions();
    ASSERT_FALSE(after.failed());
    EXPECT_EQ(*after.value(),
              "{\n\t\"isSecure\" : true,\n\t\"securityQuestions\" : "
              "\n\t[\n\t\t5,\n\t\t12,\n\t\t39\n\t]\n}");
    EXPECT_EQ(accountRequests().size(), before);
}

TEST_F(SecurityQuestionsTest, AnswersNeedASelectedUser) {
    {
        ModelDataStore<Users>::Accessor store;
        store.write().selectedUserId.clear();
    }
    auto result = answer(kThreeAnswers);
    ASSERT_TRUE(result.failed());
    // No questions were fetched either, so this code also shows that the selected user is checked
    // before the stored questions.
    EXPECT_EQ(*result.error(), "NO_USER_SELECTED");
}

}  // namespace
}  // namespace accounts_test
