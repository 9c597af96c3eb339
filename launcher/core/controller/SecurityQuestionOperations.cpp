// The security questions of a legacy account: whether the user's present
// network location is secured for the account and, when it is not, the three
// questions whose accepted answers secure it.

#include "common/src/net/RetryHandler.h"
#include "common/src/reflection/Json.h"
#include "common/src/reflection/JsonText.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/sentry/SentryAPI.h"
#include "launcher/core/controller/AccountErrorCodes.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/model/SecurityChallenge.h"
#include "launcher/core/model/Users.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <json/writer.h>

#include <sstream>

namespace controller {

using model::tarvelund_java::IPSecurityState;
using model::tarvelund_java::IPSecurityStateUI;
using model::tarvelund_java::User;
using model::tarvelund_java::Users;
using vantor::net::NetQueue;
using vantor::net::NetRequest;
using namespace account_errors;

namespace {

using UsersAccess = ModelDataStore<Users>::Accessor;
using Challenges = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Holds for both directions: the service must send this many challenges or none, and the page must
// send at least this many answers.
constexpr std::size_t kChallengeCount = 3;
// Both bounds are valid values themselves. The log message in requestSecurityChallenges() spells
// the range out as text, so a change here needs one there too.
constexpr std::int32_t kFirstQuestionType = 1;
constexpr std::int32_t kLastQuestionType = 39;

// The response body is written through the answer pointer while the request runs, so the string
// must outlive the request. The callers keep it on their stack and block in sendAndWait() until
// the request is done.
std::shared_ptr<NetRequest> accountRequest(const LegacyAccountSettings& settings, const char* path,
                                           NetRequest::Method method,
                                           const std::string& accessToken, std::string* answer) {
    auto request = std::make_shared<NetRequest>(settings.accountApiBaseUrl + path);
    request->method = method;
    request->timeoutMs = settings.requestTimeoutMs;
    request->setHeader("Authorization", "Bearer " + accessToken);
    request->setHandler(std::make_shared<vantor::net::SaveToString>(answer, 0));
    return request;
}

// Blocks the calling thread until the request has ended, in whatever state, which is why the
// public operations reach it through tasks_. The future is taken before the request is queued, so
// it is in place before the request can finish.
NetRequest::Result sendAndWait(NetQueue& queue, const std::shared_ptr<NetRequest>& request) {
    auto done = request->getFuture();
    queue.enqueue(request);
    done.wait();
    return request->result;
}

// Keeps the low 32 bits and reads them as a signed number: 4294967301 (0x100000005) becomes 5, and
// 0xffffffff becomes -1, which the range check on question types then refuses.
std::int32_t low32(std::uint64_t id) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id & 0xffffffffu));
}

// The answers in the account API's form: one object per stored challenge,
// its answer id with the page's answer at the same position.
std::string answersText(const Challenges& challenges, const std::vector<SecurityAnswer>& values) {
    std::ostringstream text;
    text << "[\n";
    // Neither list is checked here: both must hold at least kChallengeCount items, which
    // sendSecurityAnswers() makes sure of before the call.
    for (std::size_t i = 0; i < kChallengeCount; ++i) {
        // Every object after the first begins by closing the one before it; the last is closed
        // after the loop. This puts commas between the objects and none at the end.
        text << (i == 0 ? "    {\n" : "    },{\n");
        text << "        \"id\":" << challenges[i].second << ",\n";
        // Quoting also escapes, so an answer such as a"b is sent as "a\"b" and cannot break the
        // JSON around it.
        text << "        \"answer\":" << Json::valueToQuotedString(values[i].answer.c_str())
             << "\n";
    }
    text << "    }\n]\n";
    return text.str();
}

IPSecurityStateUI stateForPage(const IPSecurityState& state) {
    IPSecurityStateUI page;
    page.isSecure = state.isSecure;
    for (const auto& [question, answer] : state.challenges) {
        // Only the question types go to the page; the answer ids stay in the store. The page's
        // answers are matched to those ids by position alone, so the order here must remain that
        // of the stored challenges.
        page.securityQuestions.push_back(question);
    }
    return page;
}

}  // namespace

std::future<MethodResult<IPSecurityStateUI>> LauncherController::getSecurityQuestions(
    const SecurityQuestionsParams& params) {
    // The task holds the queue weakly, so a waiting task does not keep it alive, and copies the
    // user id because params is only a reference. It also uses this, so the controller must
    // outlive the task.
    return tasks_.run([this, queue = std::weak_ptr<NetQueue>(netQueue_), userId = params.userId] {
        return makeIPSecurityStateUI(queue, userId);
    });
}

std::future<MethodResult<void>> LauncherController::validateSecurityQuestions(
    const SecurityAnswersParams& params) {
    return tasks_.run([this, queue = std::weak_ptr<NetQueue>(netQueue_), values = params.values] {
        return sendSecurityAnswers(queue, values);
    });
}

// Works in three steps: copy the user's entry, ask the service with no store access open, then
// write the outcome back. The stored challenges are what sendSecurityAnswers() later needs, so
// this has to run before it.
MethodResult<IPSecurityStateUI> LauncherController::makeIPSecurityStateUI(
    const std::weak_ptr<NetQueue>& queue, const std::string& userId) {
    using Result = MethodResult<IPSecurityStateUI>;
    // Done first, ahead of the log lines below that name the user.
    sentry::processClient().addToBlacklist(userId);
    std::optional<IPSecurityState> stored;
    std::string accessToken;
    {
        UsersAccess users;
        const Users& value = users.read();
        auto found = value.userMap.find(userId);
        if (found == value.userMap.end()) {
            return Result::failure(kNoSuchUser);
        }
        stored = found->second.ipSecurityState;
        accessToken = found->second.accessToken;
    }
    // A secured location stays secured for the entry: no request.
    if (stored && stored->isSecure) {
        return Result::success(stateForPage(*stored));
    }

    // Has three outcomes: true is secured, false leads on to the questions, and empty means the
    // state is unknown, because the queue is gone or the request ended neither in success nor in
    // failure. An unknown state is not stored, so the next call asks again.
    std::optional<bool> secured;
    if (auto strong = queue.lock()) {
        secured = requestSecurityLocation(*strong, accessToken);
    }
    if (!secured) {
        LOG_DEBUG(auth) << "IP security of user " << userId << " could not be determined.";
        return Result::failure(kResultIndeterminate);
    }
    LOG_DEBUG(auth) << "User " << userId << " is secure: " << (*secured ? 1 : 0);
    IPSecurityState state;
    state.isSecure = true;
    if (!*secured) {
        std::optional<Challenges> challenges;
        // Locked anew, since the first strong reference was released and the queue may have gone
        // since then.
        if (auto strong = queue.lock()) {
            challenges = requestSecurityChallenges(*strong, accessToken);
        } else {
            LOG_DEBUG(auth) << "Getting security questions failed: Missing NetQueue!!";
            return Result::failure(kResultIndeterminate);
        }
        if (!challenges) {
            return Result::failure(kResultIndeterminate);
        }
        // An empty list means there is nothing to ask, so the location counts as secure; three
        // challenges give false. The test must come before the move on the next line, which takes
        // the list's contents.
        state.isSecure = challenges->empty();
        state.challenges = std::move(*challenges);
    }
    {
        UsersAccess users;
        Users& value = users.write();
        // Searched again because the earlier iterator belonged to an access that has ended, and
        // the map may have changed during the requests.
        auto found = value.userMap.find(userId);
        // Signed out while the service answered: there is no entry to keep it.
        if (found == value.userMap.end()) {
            return Result::failure(kNoSuchUser);
        }
        found->second.ipSecurityState = state;
    }
    return Result::success(stateForPage(state));
}

// Answers for the selected user, using the challenges that makeIPSecurityStateUI() stored.
// Everything needed is copied out first, so the store is not held while the request is on its way.
MethodResult<void> LauncherController::sendSecurityAnswers(
    const std::weak_ptr<NetQueue>& queue, const std::vector<SecurityAnswer>& values) {
    using Result = MethodResult<void>;
    std::string userId;
    std::string accessToken;
    Challenges challenges;
    {
        UsersAccess users;
        const Users& value = users.read();
        const User* user = value.selectedUser();
        if (!user) {
            return Result::failure(kNoUserSelected);
        }
        // No state means the questions were never fetched for this user, so there are no answer
        // ids to send.
        if (!user->ipSecurityState) {
            return Result::failure(kQuestionsNotReady);
        }
        if (user->ipSecurityState->isSecure) {
            return Result::success();
        }
        // Guards the fixed indexes 0 to 2 used in the body and in the log line below.
        if (user->ipSecurityState->challenges.size() != kChallengeCount) {
            return Result::failure(kQuestionsNotReady);
        }
        userId = value.selectedUserId;
        accessToken = user->accessToken;
        challenges = user->ipSecurityState->challenges;
    }
    // Two answers are refused; with four, the first three are sent and the last is ignored.
    if (values.size() < kChallengeCount) {
        LOG_WARNING(auth) << "IP Security Answers need " << kChallengeCount << " answers, got "
                          << values.size();
        return Result::failure(kInvalidAnswers);
    }
    std::string answer;
    auto request = accountRequest(accountSettings_, "/user/security/location",
                                  NetRequest::Method::Post, accessToken, &answer);
    request->setContentType("application/json");
    // The answers are secrets of the account: they travel in the body only.
    request->body = answersText(challenges, values);
    LOG_DEBUG(auth) << "IP Security Answers for answer ids " << challenges[0].second << ", "
                    << challenges[1].second << ", " << challenges[2].second;

    NetRequest::Result result;
    if (auto strong = queue.lock()) {
        result = sendAndWait(*strong, request);
    } else {
        LOG_ERROR(auth) << "IP Security Answers failed: Missing Net Queue!!";
        return Result::failure(kConnectionFailed);
    }
    switch (result.state) {
        case NetRequest::State::Succeeded: {
            UsersAccess users;
            Users& value = users.write();
            // Looked up by the id copied earlier, not by the current selection, which may have
            // changed during the request. If the entry is gone, the answers were still accepted
            // and the result stays a success.
            auto found = value.userMap.find(userId);
            if (found != value.userMap.end() && found->second.ipSecurityState) {
                found->second.ipSecurityState->isSecure = true;
            }
            return Result::success();
        }
        case NetRequest::State::Failed:
        case NetRequest::State::Aborted:
            // The account API's answer may carry personal values: sealed.
            LOG_SENSITIVE(Warning)
                << "IP Security Answers Request failed (" << result.httpCode << "): " << answer;
            return Result::failure(kInvalidAnswers);
        default:
            return Result::failure(kConnectionFailed);
    }
}

// Reads the verdict from the request's state alone; the response body is not looked at. Failed
// gives false and so leads to the questions, while an aborted request falls to the default and
// leaves the matter open.
std::optional<bool> LauncherController::requestSecurityLocation(
    NetQueue& queue, const std::string& accessToken) const {
    std::string answer;
    auto result = sendAndWait(queue, accountRequest(accountSettings_, "/user/security/location",
                                                    NetRequest::Method::Get, accessToken, &answer));
    switch (result.state) {
        case NetRequest::State::Succeeded:
            return true;
        case NetRequest::State::Failed:
            LOG_WARNING(auth) << "IP Security Status failed (" << result.httpCode << ")!";
            return false;
        default:
            return std::nullopt;
    }
}

// An empty optional means the challenges could not be obtained, while an empty list is a valid
// response that the caller takes as secure. The two must stay distinct.
std::optional<Challenges> LauncherController::requestSecurityChallenges(
    NetQueue& queue, const std::string& accessToken) const {
    std::string answer;
    auto result = sendAndWait(queue, accountRequest(accountSettings_, "/user/security/challenges",
                                                    NetRequest::Method::Get, accessToken, &answer));
    if (result.state == NetRequest::State::Failed) {
        LOG_WARNING(auth) << "IP Security request failed (" << result.httpCode << ")!";
        return std::nullopt;
    }
    if (result.state != NetRequest::State::Succeeded) {
        LOG_WARNING(auth) << "IP Security request aborted or timed out!";
        return std::nullopt;
    }
    std::vector<SecurityChallenge> list;
    reflection::ErrorContext errors;
    reflection::readJsonText(list, answer, errors);
    // One parse error discards the whole response, so a partly read list is never taken for a
    // short or empty one.
    if (!errors.errors().empty()) {
        LOG_ERROR(auth) << "Parse errors while processing security challenge list.";
        return std::nullopt;
    }
    Challenges challenges;
    if (list.empty()) {
        return challenges;
    }
    // Reached only by lists that are not empty: 1, 2 or 4 items are refused, because the answers
    // are later indexed for exactly three.
    if (list.size() != kChallengeCount) {
        LOG_BREADCRUMB(Error, auth) << "Security challenges list has " << list.size()
                                    << " items instead of expected " << kChallengeCount << "!";
        REPORT_EVENT(Error) << "Challenges list has wrong size";
        return std::nullopt;
    }
    for (const auto& challenge : list) {
        const std::int32_t question = low32(challenge.question.id);
        // 1 and 39 pass, 0 and 40 do not. A single question out of range drops the whole list,
        // since the rest would no longer make three.
        if (question < kFirstQuestionType || question > kLastQuestionType) {
            LOG_BREADCRUMB(Error, auth) << "Security question type " << question
                                        << " is out of bounds -- only <1..39> is valid!";
            REPORT_EVENT(Error) << "Security question out of bounds";
            return std::nullopt;
        }
        // The pair is question type first, answer id second; stateForPage() and answersText() rely
        // on that order.
        challenges.emplace_back(question, low32(challenge.answer.id));
    }
    return challenges;
}

}  // namespace controller
