/*
 * Drives the transfers on the worker thread: each pass moves pending actions into curl's multi
 * handle, lets curl advance them, collects the finished ones, then waits on the transfers, or on
 * the condition variable when nothing is running or pending. A started action is held in `active`
 * until curl reports it done; its result is then written to the request, and conclude lets the
 * handler settle or requeue it. Actions that could not be started also end in conclude. The mutex
 * is not held while a handler's finished() runs, so a handler may enqueue.
 */
#include "common/src/net/ChildDescriptors.h"
#include "common/src/net/HttpLibraryTable.h"
#include "common/src/net/NetHandler.h"
#include "common/src/net/NetQueuePrivate.h"
#include "common/src/net/TransferOutcome.h"
#include "common/src/net/TransferSetup.h"
#include "common/src/utils/logging/Log.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

namespace vantor::net {
namespace {

constexpr auto idleWaitSlice = std::chrono::seconds(30);

// set_value throws on a promise that is already satisfied. Uncaught on the worker thread, that
// would end the whole process, so it becomes a log entry.
void completeRequest(NetRequest& request) {
    try {
        request.completion.set_value();
    } catch (const std::future_error&) {
        // Only a request handed to the queue again after it had finished gets here.
        LOG_BREADCRUMB(Error, network) << "NetQueue: request finished twice: " << request.url;
    }
}

}  // namespace

void NetQueuePrivate::threadFn() {
    if (settings.workerStarted) {
        settings.workerStarted();
    }
    LOG_INFO(network) << "NetQueue: worker thread started.";
    openClosedOnExec([this] { multi = http::multiInit(); });
    std::unique_lock lock(mutex);
    // Published under the mutex because enqueue reads it under the same mutex from other threads.
    busyWait = multi;
    lock.unlock();
    int running = 0;
    while (true) {
        startPending();
        // Old libcurl releases return this code to ask for another call at once.
        while (http::multiPerform(multi, &running) == CURLM_CALL_MULTI_PERFORM) {
        }
        int remaining = 0;
        while (CURLMsg* message = http::multiInfoRead(multi, &remaining)) {
            finishMessage(*message);
        }
        // The library's own count: once its global clean-up has run at exit it
        // reports none, and a draining worker still leaves.
        if (running != 0) {
            // A finished transfer makes room for a pending one at once; otherwise
            // wait for activity, a new request or the library's next timer.
            if (!canStartMore()) {
                http::multiPoll(multi, settings.waitPerPassMs, nullptr);
            }
            continue;
        }

        // The lock is held from this check into wait_for, which releases it atomically, so an
        // enqueue or stop request in between cannot be missed.
        lock.lock();
        if (pending.empty()) {
            // A stop request counts only once `pending` is empty, which is how queued work drains
            // first. The break leaves with the mutex still held.
            if (stopRequested == 1) {
                break;
            }
            // Rechecks after spurious wake-ups and after each 30-second slice that ends with
            // nothing to do.
            while (pending.empty() && stopRequested != 1) {
                wakeUp.wait_for(lock, idleWaitSlice);
            }
        }
        lock.unlock();
    }
    stopRequested = 0;
    // Cleared under the mutex before the multi handle is destroyed, so a late enqueue cannot wake
    // a freed handle.
    busyWait = nullptr;
    lock.unlock();
    http::multiCleanup(multi);
    multi = nullptr;
    lock.lock();
    LOG_INFO(network) << "NetQueue: Worker thread shutting down.";
}

std::size_t NetQueuePrivate::runningLimit() const {
    // Without the clamp a setting of -1 would convert to a huge unsigned limit.
    return static_cast<std::size_t>(std::max(maxRunning, 0));
}

bool NetQueuePrivate::canStartMore() {
    std::lock_guard lock(mutex);
    return !pending.empty() && active.size() < runningLimit();
}

void NetQueuePrivate::startPending() {
    // With a limit of 6 and 4 transfers active, two successful starts end the loop. Failed starts
    // leave `active` unchanged but still count in `started`, so a pass takes at most 6 actions.
    const std::size_t limit = runningLimit();
    // Bounded per pass: an action that cannot get a transfer and is retried by its
    // handler goes back to the queue and must not keep this loop from the transfers.
    for (std::size_t started = 0; started < limit && active.size() < limit; ++started) {
        std::unique_ptr<NetAction> next;
        {
            // The lock must end before startAction: a failed start can reach conclude, which locks
            // this non-recursive mutex again for a retry.
            std::lock_guard lock(mutex);
            if (pending.empty()) {
                return;
            }
            next = std::move(pending.back());
            pending.pop_back();
        }
        startAction(std::move(next));
    }
}

void NetQueuePrivate::startAction(std::unique_ptr<NetAction> action) {
    LOG_INFO(network) << "NetQueue: Starting net action " << action->request->url;
    action->prepareAttempt();
    std::string failure;
    if (!setUpTransfer(*action, settings, failure)) {
        failWithoutTransfer(std::move(action), failure);
        return;
    }
    if (http::multiAddHandle(multi, action->transfer) != CURLM_OK) {
        failWithoutTransfer(std::move(action), "NetQueue: could not start the transfer");
        return;
    }
    // Taken before the move, which leaves `action` null. The address stays valid as a key because
    // moving the unique_ptr does not move the object.
    const NetAction* key = action.get();
    active.emplace(key, std::move(action));
}

// Gives an attempt that never ran a result of its own, then the same handler decision as a
// finished transfer, retry included.
void NetQueuePrivate::failWithoutTransfer(std::unique_ptr<NetAction> action,
                                          const std::string& reason) {
    NetRequest& request = *action->request;
    LOG_BREADCRUMB(Error, network) << reason << ": " << request.url;
    request.result.state = NetRequest::State::Failed;
    request.result.httpCode = 0;
    request.result.errorText = reason;
    LOG_INFO(network) << "NetQueue: Action finished: " << request.url;
    conclude(std::move(action));
}

void NetQueuePrivate::finishMessage(const CURLMsg& message) {
    if (message.msg != CURLMSG_DONE) {
        LOG_BREADCRUMB(Error, network)
            << "NetQueue: Unrecognized CURL message: " << static_cast<int>(message.msg);
        REPORT_EVENT(Error) << "Unrecognized CURL message";
        return;
    }
    if (message.easy_handle == nullptr) {
        LOG_BREADCRUMB(Error, network) << "NetQueue: CURL message handler called with no handle: "
                                       << static_cast<int>(message.msg);
        REPORT_EVENT(Error) << "CURL message handler called with no handle";
        return;
    }
    void* data = nullptr;
    http::getPointer(message.easy_handle, CURLINFO_PRIVATE, &data);
    // The pointer serves only as a lookup key and is not dereferenced, so an unknown one is merely
    // logged.
    auto found = active.find(static_cast<const NetAction*>(data));
    if (found == active.end()) {
        LOG_BREADCRUMB(Error, network) << "NetQueue: CURL message for an unknown transfer.";
        return;
    }
    std::unique_ptr<NetAction> action = std::move(found->second);
    active.erase(found);
    std::shared_ptr<NetRequest> request = action->request;
    std::string host = NetQueue::hostOf(request->url);
    // Copied now because curl invalidates the message once its handle is removed from the multi
    // handle, which conclude does.
    CURLcode code = message.data.result;

    char* ip = nullptr;
    if (http::getText(action->transfer, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip != nullptr &&
        *ip != '\0') {
        LOG_INFO(network) << "NetQueue: Primary ip: " << ip << ", Url: " << host;
    } else {
        LOG_BREADCRUMB(Error, network) << "NetQueue: No ip address available. Error code "
                                       << static_cast<int>(code) << ", Url: " << host;
    }
    long httpCode = 0;
    http::getLong(action->transfer, CURLINFO_RESPONSE_CODE, &httpCode);

    // The buffer starts zeroed, so a failure for which curl wrote no text gives an empty string.
    std::string errorText =
        code == CURLE_OK ? std::string() : std::string(action->errorBuffer.get());
    TransferOutcome outcome = classifyTransfer(code, errorText, httpCode);
    if (outcome == TransferOutcome::HttpError) {
        // The status says it all; the library's text would only confuse it.
        errorText.clear();
    }
    switch (outcome) {
        case TransferOutcome::Ok:
        case TransferOutcome::HttpError:
            break;
        case TransferOutcome::TimedOut:
            LOG_INFO(network) << "NetQueue: Action timed out: " << request->url;
            break;
        case TransferOutcome::Aborted:
            LOG_INFO(network) << "NetQueue: Action aborted: " << request->url;
            break;
        case TransferOutcome::WriteFailed:
            LOG_INFO(network) << "NetQueue: Action failed in handler write: " << request->url;
            break;
        case TransferOutcome::TransferFailed:
            LOG_INFO(network) << "NetQueue: Action failed with result \"" << errorText << "\" ("
                              << static_cast<int>(code) << ") : " << request->url;
            if (settings.dumpFailedRequests) {
                logFailedRequest(*request);
            }
            break;
    }

    request->result.state = stateOf(outcome);
    request->result.httpCode = static_cast<std::int32_t>(httpCode);
    request->result.errorText = errorText;
    LOG_INFO(network) << "NetQueue: Action finished: " << request->url;
    conclude(std::move(action));
}

void NetQueuePrivate::conclude(std::unique_ptr<NetAction> action) {
    // This reference keeps the request alive after the action, which holds another, is destroyed
    // below.
    std::shared_ptr<NetRequest> request = action->request;
    if (std::shared_ptr<NetHandler> handler = request->getHandler()) {
        switch (handler->finished(*request)) {
            case NetHandler::FinishAction::Finalize:
                LOG_INFO(network) << "NetQueue: Action finalized: " << request->url;
                // The handler's answer overrides the state from the transfer: a Failed attempt it
                // finalizes ends as Succeeded, with httpCode and errorText unchanged.
                request->result.state = NetRequest::State::Succeeded;
                break;
            case NetHandler::FinishAction::Fail:
                LOG_INFO(network) << "NetQueue: Action failed in finalization: " << request->url;
                request->result.state = NetRequest::State::Failed;
                break;
            case NetHandler::FinishAction::Retry: {
                std::lock_guard lock(mutex);
                LOG_INFO(network) << "NetQueue: Action should retry: " << request->url;
                // Back to State::New and code -100, with the response headers dropped; whatever
                // the handler has collected is not touched.
                request->result = NetResult();
                if (action->transfer) {
                    // The handle must leave the multi handle before releaseTransfer frees it.
                    http::multiRemoveHandle(multi, action->transfer);
                }
                action->releaseTransfer();
                action->uploadPosition = 0;
                // The worker takes from the back, so a retry waits behind everything already
                // queued. The return leaves the completion unfulfilled, and waiters keep waiting.
                pending.push_front(std::move(action));
                return;
            }
        }
    }
    if (action->transfer) {
        http::multiRemoveHandle(multi, action->transfer);
    }
    action.reset();
    // Comes last: it releases waiters, who may read `result` at once, so nothing may write to it
    // afterwards.
    completeRequest(*request);
}

void NetQueuePrivate::logFailedRequest(const NetRequest& request) const {
    // Builds one "name:value" line per header that would be sent, then a blank line and the body.
    std::string dump;
    for (const auto& [name, value] : request.headers) {
        if (!name.empty() && !value.empty()) {
            dump += name + ":" + value + "\n";
        }
    }
    dump += "\n" + request.body;
    LOG_SENSITIVE(Info) << dump;
}

}  // namespace vantor::net
