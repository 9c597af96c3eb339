// An answer body of the services API or of the account API, read into the
// record its request expects; the first byte picks the request and whether
// the transfer succeeded (a failed one logs the body, sealed).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/src/net/NetRequest.h"
#include "common/src/reflection/JsonText.h"
#include "common/src/utils/processstores/ProcessStores.h"
#include "launcher/core/controller/AccountApiRecords.h"
#include "launcher/core/io/tarvelundservices/RequestHandler.h"
#include "launcher/core/io/tarvelundservices/ServicesRecords.h"
#include "launcher/core/model/SecurityChallenge.h"
#include "tests/fuzz/support/FuzzSupport.h"

namespace {

using namespace io::tarvelundservices;
using vantor::net::NetRequest;

// Feeds one body to a handler without any network. The state and code are filled in by hand before
// the handler sees the request, and the whole body goes in as one write. The result itself is not
// checked.
template <typename Response>
void answer(const std::string& body, bool succeeded) {
    RequestHandler<Response, bool> handler([](const Response&) { return true; });
    NetRequest request("https://services.fuzz.example/answer");
    request.result.state = succeeded ? NetRequest::State::Succeeded : NetRequest::State::Failed;
    request.result.httpCode = succeeded ? 200 : 503;
    handler.write(request, body.data(), body.size());
    handler.finished(request);
    handler.getFuture().get();
}

// Errors gathered in the context are dropped: malformed text is expected here, and a run fails
// only by crashing or by a sanitizer report.
template <typename List>
void readList(const std::string& body) {
    List listed;
    reflection::ErrorContext errors;
    reflection::readJsonText(listed, body, errors);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzing::selectFirstByte(data, size);
    if (!input) {
        return 0;
    }
    process_stores::resetProcessStores();
    // The top bit marks a failed transfer but also counts in the modulo below. Selector 0x00 is a
    // login answer that succeeded; 0x82 is 130, and 130 % 5 is 0, so it is the same request
    // failed. The three list readers ignore the flag.
    const bool succeeded = (input->selector & 0x80) == 0;
    const std::string body(input->rest);
    // Adding a case means raising the divisor too, which gives existing corpus files another
    // request.
    switch (input->selector % 5) {
        case 0:
            answer<LoginWithXboxResponse>(body, succeeded);
            break;
        case 1:
            answer<EventResponse>(body, succeeded);
            break;
        case 2:
            readList<std::vector<controller::ServicesSkin>>(body);
            break;
        case 3:
            readList<std::vector<controller::ServicesCape>>(body);
            break;
        default:
            readList<std::vector<SecurityChallenge>>(body);
            break;
    }
    return 0;
}
