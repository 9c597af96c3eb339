/*
 * Reduces libcurl's result code, error text and HTTP status to one outcome, then maps that outcome
 * to the coarser request state.
 */
#include "common/src/net/TransferOutcome.h"

namespace vantor::net {

TransferOutcome classifyTransfer(CURLcode code, const std::string& errorText, long httpCode) {
    switch (code) {
        case CURLE_OK:
            // setUpTransfer does not set CURLOPT_FAILONERROR, so a 404 also arrives as CURLE_OK
            // and the status must decide.
            return httpCode >= 400 ? TransferOutcome::HttpError : TransferOutcome::Ok;
        case CURLE_OPERATION_TIMEDOUT:
            return TransferOutcome::TimedOut;
        case CURLE_COULDNT_CONNECT:
            // A connect attempt the system gave up on carries this code too; the text alone tells
            // it from a refused connection.
            return errorText.find("Connection timed out") != std::string::npos
                       ? TransferOutcome::TimedOut
                       : TransferOutcome::TransferFailed;
        case CURLE_ABORTED_BY_CALLBACK:
            return TransferOutcome::Aborted;
        case CURLE_WRITE_ERROR:
            return TransferOutcome::WriteFailed;
        case CURLE_RANGE_ERROR:
            // A resumed request that got an error page whole: the answer is the
            // error, not the missing range.
            return httpCode >= 400 ? TransferOutcome::HttpError : TransferOutcome::TransferFailed;
        default:
            return TransferOutcome::TransferFailed;
    }
}

NetRequest::State stateOf(TransferOutcome outcome) {
    switch (outcome) {
        case TransferOutcome::Ok:
            return NetRequest::State::Succeeded;
        case TransferOutcome::TimedOut:
            return NetRequest::State::TimedOut;
        case TransferOutcome::Aborted:
            return NetRequest::State::Aborted;
        case TransferOutcome::TransferFailed:
        case TransferOutcome::HttpError:
        case TransferOutcome::WriteFailed:
            break;
    }
    // These three outcomes share Failed, a state for which RetryHandler::finished may ask for
    // another run.
    return NetRequest::State::Failed;
}

}  // namespace vantor::net
