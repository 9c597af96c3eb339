#pragma once
// The handler of one services request: collects the body, reads it into the
// answer record when the request succeeded and fulfils its promise once with
// the converted result, or with none. Never retries.
//
// Threads: `finished` runs on the net queue's worker; the future may be waited
// on from any other thread. The request owns the handler.

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "common/src/net/NetHandler.h"
#include "common/src/reflection/Reflection.h"

namespace io::tarvelundservices {

namespace detail {
// Reads the body into the record; logs what is wrong with it. False when
// anything but unknown members was wrong.
bool deserializeResponse(const std::string& body, void* record, const reflection::TypeInfo& type);
void logRequestFailure(const vantor::net::NetRequest& request, const std::string& body);
void logUnreadableAnswer(const vantor::net::NetRequest& request, const std::string& body);
}  // namespace detail

template <typename Response, typename Result>
class RequestHandler : public vantor::net::DownloadToStringBufferHandler {
public:
    explicit RequestHandler(std::function<Result(const Response&)> convertFunction)
        : convert(std::move(convertFunction)) {}

    FinishAction finished(vantor::net::NetRequest& request) override {
        if (request.result.state != vantor::net::NetRequest::State::Succeeded) {
            detail::logRequestFailure(request, buffer);
            result.set_value(std::nullopt);
            return FinishAction::Fail;
        }
        Response response;
        if (!detail::deserializeResponse(buffer, &response, reflection::typeInfo<Response>())) {
            detail::logUnreadableAnswer(request, buffer);
            result.set_value(std::nullopt);
            return FinishAction::Fail;
        }
        result.set_value(convert(response));
        return FinishAction::Finalize;
    }

    std::future<std::optional<Result>> getFuture() { return result.get_future(); }

    std::function<Result(const Response&)> convert;
    std::promise<std::optional<Result>> result;
};

}  // namespace io::tarvelundservices
