/*
 * Turns each account call into a JSON POST, waits for the transfer and condenses the outcome into
 * one status. Signing in and refreshing also parse the body into the caller's response and check
 * that it is usable, while validating looks at the transfer result alone. The HTTP code and
 * transfer state are judged in one shared place, so all three calls report rejected credentials
 * and an unreachable service alike. No state is kept between calls.
 */
#include "launcher/core/io/EndpointAPI.h"

#include <memory>

#include "common/src/net/NetHandler.h"
#include "common/src/reflection/Json.h"
#include "common/src/reflection/JsonText.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/sentry/SentryAPI.h"
#include "launcher/core/io/EndpointRequests.h"

namespace EndpointAPI {

using vantor::net::NetRequest;

namespace {

// Holds the transfer result and the body by value, so callers don't depend on the request or its
// handler.
struct Outcome {
    vantor::net::NetResult result;
    std::string body;
};

template <typename Request>
Outcome post(vantor::net::NetQueue& queue, const EndpointSettings& settings,
             const std::string& path, const Request& record) {
    auto request = std::make_shared<NetRequest>(settings.baseAddress + path);
    request->method = NetRequest::Method::Post;
    request->setContentType("application/json");
    request->body = reflection::writeJsonText(reflection::toJson(record));
    request->timeoutMs = settings.timeoutMs;
    // The default decision never retries: the body is collected once.
    auto handler = std::make_shared<vantor::net::DownloadToStringBufferHandler>();
    request->setHandler(handler);
    // The future is taken before the request is queued, because from then on another thread may be
    // working on it.
    auto done = request->getFuture();
    queue.enqueue(request);
    done.wait();
    // Read only after the wait, when the transfer has ended and the buffer is no longer being
    // filled.
    return {request->result, handler->buffer};
}

// An answer that would merge under no user, or sign in without a token, is
// not an account.
bool complete(const AccountResponse& response) {
    return !response.user.id.empty() && !response.accessToken.empty();
}

// The body is parsed before the HTTP code is judged, so an unreadable body gives InvalidResponse
// whatever the code. The response can already be filled when another status than Success comes
// back, so callers should use it only on Success.
EndpointStatus judgeAccount(const Outcome& outcome, AccountResponse& response) {
    if (outcome.result.state == NetRequest::State::Succeeded) {
        if (!parseAccountResponse(response, outcome.body)) {
            LOG_ERROR(auth) << "Deserialization failed";
            return EndpointStatus::InvalidResponse;
        }
        // A succeeded transfer can still be turned down here: with code 401 and a readable body
        // the status is InvalidCredentials, and the completeness check is skipped.
        EndpointStatus status = handleFailure(outcome.result);
        if (status == EndpointStatus::Success && !complete(response)) {
            LOG_ERROR(auth) << "Account answer without user id or access token";
            return EndpointStatus::InvalidResponse;
        }
        return status;
    }
    return handleFailure(outcome.result);
}

}  // namespace

EndpointStatus authenticate(vantor::net::NetQueue& queue, AccountResponse& response,
                            const std::string& username, const std::string& password,
                            const std::optional<std::string>& clientToken,
                            const EndpointSettings& settings) {
    AuthenticateRequest request;
    request.username = username;
    request.password = password;
    // Passed on as an optional, so a caller without a client token needs no placeholder.
    request.clientToken = clientToken;
    return judgeAccount(post(queue, settings, "/authenticate", request), response);
}

EndpointStatus refresh(vantor::net::NetQueue& queue, AccountResponse& response,
                       const std::string& clientToken, const std::string& accessToken,
                       const EndpointSettings& settings) {
    // Both tokens are plain strings, so swapped arguments would compile; assigning them by name
    // here keeps the record right whatever its member order.
    RefreshRequest request;
    request.accessToken = accessToken;
    request.clientToken = clientToken;
    return judgeAccount(post(queue, settings, "/refresh", request), response);
}

EndpointStatus validate(vantor::net::NetQueue& queue, const std::string& clientToken,
                        const std::string& accessToken, const EndpointSettings& settings) {
    ValidateRequest request;
    request.accessToken = accessToken;
    request.clientToken = clientToken;
    // The body is dropped, since the status is the whole answer.
    return handleFailure(post(queue, settings, "/validate", request).result);
}

EndpointStatus handleFailure(vantor::net::NetResult result) {
    if (result.state != NetRequest::State::Succeeded) {
        LOG_INFO(auth) << "Error: " << result.errorText << ", Code: " << result.httpCode;
    }
    // Comes before the state is looked at, so a transfer that ended as Failed with code 403 counts
    // as rejected credentials and not as a lost connection.
    if (result.httpCode == 401 || result.httpCode == 403) {
        return EndpointStatus::InvalidCredentials;
    }
    switch (result.state) {
        case NetRequest::State::New:
            LOG_WARNING(network) << "Endpoint connection not started";
            return EndpointStatus::ConnectionOffline;
        case NetRequest::State::Succeeded:
            return EndpointStatus::Success;
        case NetRequest::State::Failed:
        case NetRequest::State::TimedOut:
        case NetRequest::State::Aborted:
            return EndpointStatus::ConnectionOffline;
    }
    // Reached only for a state that no case above names, which is treated as offline.
    LOG_ERROR(network) << "Endpoint connection put to offline because net response";
    return EndpointStatus::ConnectionOffline;
}

bool parseAccountResponse(AccountResponse& response, const std::string& text) {
    reflection::ErrorContext context(std::string("Deserializing account response"));
    reflection::readJsonText(response, text, context);
    // Errors are gathered in a flag instead of returning at the first one, so the log shows every
    // problem of the answer. Unknown keys are only warned about, which lets the service add
    // members without breaking sign-in.
    bool failed = false;
    for (const auto& error : context.errors()) {
        if (error.kind == reflection::ErrorKind::UnknownKey) {
            LOG_WARNING(auth) << error.path() << ": " << error.message();
        } else {
            LOG_BREADCRUMB(Error, auth) << error.path() << ": " << error.message();
            failed = true;
        }
    }
    if (failed) {
        LOG_ERROR(auth) << "Failed to parse json";
        return false;
    }
    // Both tokens are on the blacklist before the caller gets to use the response.
    sentry::processClient().addToBlacklist(response.accessToken);
    sentry::processClient().addToBlacklist(response.clientToken);
    return true;
}

}  // namespace EndpointAPI
