/*
 * Checks the two steps that turn a finished transfer into a request state: classifyTransfer weighs
 * the library code, its error text and the HTTP status, and stateOf maps that outcome to a state.
 * The table sends its rows through both steps, so the second is tested on what the first really
 * returned.
 */
#include "common/src/net/TransferOutcome.h"

#include <gtest/gtest.h>

using vantor::net::classifyTransfer;
using vantor::net::NetRequest;
using vantor::net::stateOf;
using vantor::net::TransferOutcome;

TEST(TransferOutcome, MapsLibraryResultsAndStatusesToRequestStates) {
    struct Case {
        CURLcode code;
        const char* errorText;
        long httpCode;
        TransferOutcome outcome;
        NetRequest::State state;
    };
    // Status matters after CURLE_OK, where 399 still succeeds and 400 fails, and after a range
    // error, where 404 is an HTTP error but 200 a failed transfer. For a failed connection the
    // text decides: "timed out" gives TimedOut, "refused" gives TransferFailed. HttpError,
    // WriteFailed and TransferFailed all end as Failed, which is why outcome and state are
    // separate columns.
    const Case cases[] = {
        {CURLE_OK, "", 200, TransferOutcome::Ok, NetRequest::State::Succeeded},
        {CURLE_OK, "", 399, TransferOutcome::Ok, NetRequest::State::Succeeded},
        {CURLE_OK, "", 400, TransferOutcome::HttpError, NetRequest::State::Failed},
        {CURLE_OK, "", 503, TransferOutcome::HttpError, NetRequest::State::Failed},
        {CURLE_OPERATION_TIMEDOUT, "Operation too slow", 200, TransferOutcome::TimedOut,
         NetRequest::State::TimedOut},
        {CURLE_COULDNT_CONNECT, "Failed to connect: Connection timed out", 0,
         TransferOutcome::TimedOut, NetRequest::State::TimedOut},
        {CURLE_COULDNT_CONNECT, "Failed to connect: Connection refused", 0,
         TransferOutcome::TransferFailed, NetRequest::State::Failed},
        {CURLE_ABORTED_BY_CALLBACK, "Callback aborted", 0, TransferOutcome::Aborted,
         NetRequest::State::Aborted},
        {CURLE_WRITE_ERROR, "Failure writing output", 200, TransferOutcome::WriteFailed,
         NetRequest::State::Failed},
        {CURLE_RANGE_ERROR, "HTTP server doesn't seem to support byte ranges", 404,
         TransferOutcome::HttpError, NetRequest::State::Failed},
        {CURLE_RANGE_ERROR, "HTTP server doesn't seem to support byte ranges", 200,
         TransferOutcome::TransferFailed, NetRequest::State::Failed},
        {CURLE_UNSUPPORTED_PROTOCOL, "Protocol not supported", 302, TransferOutcome::TransferFailed,
         NetRequest::State::Failed},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL: public key does not match", 0,
         TransferOutcome::TransferFailed, NetRequest::State::Failed},
    };
    for (const Case& c : cases) {
        TransferOutcome outcome = classifyTransfer(c.code, c.errorText, c.httpCode);
        EXPECT_EQ(outcome, c.outcome) << c.code << " " << c.errorText << " " << c.httpCode;
        EXPECT_EQ(stateOf(outcome), c.state) << c.code << " " << c.errorText;
    }
}
