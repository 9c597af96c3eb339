/*
 * Builds the login and event requests, queues them and converts their answers. The constructor
 * settles the base address once, and an empty address stops both calls before anything is queued.
 * For a login, the RequestHandler reads the body through deserializeResponse on the queue's
 * worker, passes the record to convertLoginResponse and fulfils the future that the caller already
 * holds. Events take the same path, but nobody takes their future, so their outcome shows only in
 * the log.
 */
#include "launcher/core/io/tarvelundservices/TarvelundServicesApi.h"

#include <json/value.h>
#include <json/writer.h>

#include <chrono>

#include "common/src/net/NetRequest.h"
#include "common/src/reflection/Json.h"
#include "common/src/reflection/JsonText.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/sentry/SentryAPI.h"
#include "common/src/utils/tables/BuildSettings.h"
#include "launcher/core/io/tarvelundservices/RequestHandler.h"
#include "launcher/core/io/tarvelundservices/ServicesRecords.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace io::tarvelundservices {

using vantor::net::NetRequest;

namespace detail {

bool deserializeResponse(const std::string& body, void* record, const reflection::TypeInfo& type) {
    reflection::ErrorContext context(std::string("Deserializing Tarvelund Services response"));
    // Problems are collected in the context rather than returned, so the errors must be walked to
    // learn whether the record is usable.
    reflection::readJsonText(record, type, body, context);
    bool failed = false;
    for (const auto& error : context.errors()) {
        // Unknown keys only warn, so the service can add members without breaking the login; any
        // other kind of error rejects the whole answer.
        if (error.kind == reflection::ErrorKind::UnknownKey) {
            LOG_WARNING(tarvelundservices) << error.path() << ": " << error.message();
        } else {
            LOG_BREADCRUMB(Error, tarvelundservices) << error.path() << ": " << error.message();
            failed = true;
        }
    }
    if (failed) {
        LOG_SENSITIVE(Error) << "Failed to parse json: " << body;
        REPORT_EVENT(Error) << "Failed to parse json";
    }
    return !failed;
}

// Answer bodies may carry the user's name and tokens: they are logged sealed.
void logRequestFailure(const NetRequest& request, const std::string& body) {
    LOG_ERROR(tarvelundservices) << "Error while sending request to " << request.url;
    // Without a positive HTTP code there is no response to describe, so the transport's error text
    // is logged instead of a code and body.
    if (request.result.httpCode <= 0) {
        LOG_ERROR(tarvelundservices)
            << "Unexpected error while calling: " << request.url << " " << request.result.errorText;
        return;
    }
    LOG_BREADCRUMB(Error, tarvelundservices) << request.url << " responded with:"
                                             << " Response code: " << request.result.httpCode;
    LOG_SENSITIVE(Error) << " Response body: " << body;
}

void logUnreadableAnswer(const NetRequest& request, const std::string& body) {
    LOG_BREADCRUMB(Error, tarvelundservices)
        << "Deserialization failed. Response from " << request.url;
    LOG_SENSITIVE(Error) << "Deserialization failed. Response from " << request.url << ": " << body;
}

}  // namespace detail

namespace {

AuthenticationToken convertLoginResponse(const LoginWithXboxResponse& response) {
    // The name goes on the blacklist before the log line below, which is the first here to contain
    // it.
    sentry::processClient().addToBlacklist(response.username);
    LOG_INFO(tarvelundservices) << "Signed in to tarvelund services with user "
                                << response.username;
    AuthenticationToken token;
    token.username = response.username;
    token.accessToken = response.access_token;
    token.refreshToken = response.refresh_token;
    // Counted on the steady clock from the moment of conversion, so changes to the wall clock
    // don't shift it. With expires_in 3600, isExpired turns true after about 3540 seconds because
    // of its one-minute margin.
    token.expiresAt = AuthenticationToken::Clock::now() + std::chrono::seconds(response.expires_in);
    return token;
}

std::string compactJson(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    // An empty indentation makes the writer put the whole value on one line.
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

std::shared_ptr<NetRequest> jsonPost(const std::string& url) {
    auto request = std::make_shared<NetRequest>(url);
    request->setContentType("application/json");
    request->method = NetRequest::Method::Post;
    return request;
}

}  // namespace

std::string defaultProductionBaseAddress() {
    std::string address(tables::servicesApiBaseAddress());
    // The request paths begin with "/", so every trailing slash goes: an address ending in "//"
    // would otherwise give three in a row.
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address;
}

TarvelundServicesApi::TarvelundServicesApi(std::shared_ptr<vantor::net::NetQueue> queue,
                                           const TarvelundServicesSettings& settings)
    : queue_(std::move(queue)), baseAddress_(baseUrl(settings)) {}

std::string TarvelundServicesApi::baseUrl(const TarvelundServicesSettings& settings) {
    bool staging = false;
    {
        // The accessor lives only in this block, so the settings store is let go before the
        // address is chosen and logged. The environment is a reference into the store's data and
        // must not be used after it.
        ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor launcherSettings;
        const auto& environment = launcherSettings.read().tarvelundServicesEnvironment;
        staging = environment.has_value() && *environment == "STAGING";
    }
    std::string address = staging ? settings.stagingBaseAddress : settings.productionBaseAddress;
    if (address.rfind("https://", 0) != 0) {
        LOG_ERROR(tarvelundservices)
            << "The services address is not https and is not used: " << address;
        return {};
    }
    return address;
}

std::future<std::optional<AuthenticationToken>> TarvelundServicesApi::loginWithXbox(
    const std::string& identityToken) {
    auto handler = std::make_shared<RequestHandler<LoginWithXboxResponse, AuthenticationToken>>(
        convertLoginResponse);
    // Taken before the request is queued, because the worker may fulfil the promise at any moment
    // afterwards. A promise gives out its future only once.
    auto future = handler->getFuture();
    auto request = jsonPost(baseAddress_ + "/authentication/login_with_xbox");
    Json::Value body(Json::objectValue);
    body["identityToken"] = identityToken;
    request->body = compactJson(body);
    request->setHandler(handler);
    // The handler will never run for an unqueued request, so the promise is fulfilled here;
    // otherwise a caller waiting on the future would not get an empty result.
    if (baseAddress_.empty()) {
        handler->result.set_value(std::nullopt);
        return future;
    }
    queue_->enqueue(request);
    return future;
}

void TarvelundServicesApi::sendEvents(const std::string& name,
                                      std::map<std::string, std::string> data,
                                      const AuthenticationToken& token) {
    if (baseAddress_.empty()) {
        return;
    }
    auto request = jsonPost(baseAddress_ + "/events");
    request->setHeader("Authorization", "Bearer " + token.accessToken);
    AnalyticsEvent event;
    event.name = name;
    event.timestamp = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    event.data = std::move(data);
    AnalyticsEvents events;
    events.events.push_back(std::move(event));
    Json::Value json = reflection::toJson(events);
    // An event without data still carries its (empty) data object.
    if (!json["events"][0].isMember("data")) {
        json["events"][0]["data"] = Json::Value(Json::objectValue);
    }
    request->body = reflection::writeJsonText(json) + "\n";
    // The handler is still needed to read and log the answer, although its bool goes unread. A
    // readable answer with a status other than "OK" counts as a finished request.
    request->setHandler(std::make_shared<RequestHandler<EventResponse, bool>>(
        [](const EventResponse& response) { return response.status == "OK"; }));
    queue_->enqueue(request);
}

}  // namespace io::tarvelundservices
