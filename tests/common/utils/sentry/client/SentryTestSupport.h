/*
 * Gives client tests a real HTTP round trip without leaving the machine: the fixture starts a
 * loopback service, builds clients whose address names it, and reads back the requests the service
 * kept. A test normally sets the reply with answerWith, makes a client, triggers a report, and
 * then inspects reports() and parsed(). Time comes from the atomic now, which the test moves by
 * hand. WatchedLog stands beside the fixture and lets a test block until a given line has been
 * logged.
 */
#pragma once
// A client pointed at a loopback store endpoint, a clock the test sets, and a
// log that can be waited on.

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/logging/LogDestinations.h"
#include "common/src/utils/sentry/SentryAPI.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"
#include "tests/support/log_capture/SinkFromNow.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sentrytest {

inline constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kStorePath = "/api/4/store/";
inline constexpr std::int64_t kStartMs = 1'800'000'000'000;

// Keeps every line; a test waits until a line holding a text has arrived.
class WatchedLog {
public:
    // The sink captures this and may run on whichever thread logs, so every access to lines_ takes
    // mutex_.
    WatchedLog() {
        test_support::installSinkFromNow([this](std::string_view line) {
            std::lock_guard guard(mutex_);
            lines_.emplace_back(line);
            arrived_.notify_all();
        });
    }
    // Puts an empty sink in place of the one that captured this; otherwise a later log line would
    // call into a destroyed object.
    ~WatchedLog() {
        logging::setupCustomLog([](std::string_view) {});
    }

    // The predicate is checked before the first wait, so a line that arrived earlier counts at
    // once. After 30 seconds without a match the result is false, not a hang.
    bool waitFor(const std::string& text) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return countLocked(text) > 0; });
    }
    std::size_t count(const std::string& text) const {
        std::lock_guard guard(mutex_);
        return countLocked(text);
    }
    std::vector<std::string> lines() const {
        std::lock_guard guard(mutex_);
        return lines_;
    }

private:
    // The caller must already hold mutex_. A line holding the text twice still counts once.
    std::size_t countLocked(const std::string& text) const {
        std::size_t n = 0;
        for (const std::string& line : lines_) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> lines_;
};

class SentryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vantor::net::initNetworking()); }

    // Only "https" selects the TLS port; any other scheme gets the plain one. The clock captures
    // the fixture, so the client must not outlive it.
    std::unique_ptr<sentry::Sentry> makeClient(const std::string& scheme = "http") {
        const int port = scheme == "https" ? service.httpsPort() : service.httpPort();
        sentry::SentrySettings settings;
        settings.queue.caBundlePath = service.caBundlePath();
        settings.clock = [this] { return now.load(); };
        return std::make_unique<sentry::Sentry>(
            sentry::SentryDsn(scheme, kKey, "127.0.0.1:" + std::to_string(port), "4"),
            std::move(settings));
    }

    // The store answers every report with this status, headers and body.
    void answerWith(int status, std::vector<std::pair<std::string, std::string>> headers = {},
                    std::string body = R"({"id":"fc6d8c0c43fc4630ad850ee518f1b9d0"})") {
        // Captures by copy, because the handler runs for later requests, after the parameters of
        // answerWith are gone.
        service.handle(kStorePath, [=](const vantor::test::LoopbackRequest&,
                                       vantor::test::LoopbackResponse& response) {
            response.status = status;
            response.headers = headers;
            response.contentType = "application/json";
            response.body = body;
        });
    }

    std::vector<vantor::test::LoopbackRequest> reports() const {
        std::vector<vantor::test::LoopbackRequest> found;
        for (auto& request : service.requests()) {
            if (request.path == kStorePath) {
                found.push_back(request);
            }
        }
        return found;
    }

    static Json::Value parsed(const std::string& body) {
        Json::Value json;
        std::string errors;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        // A non-fatal check, since ASSERT_TRUE cannot be used in a function that returns a value.
        EXPECT_TRUE(reader->parse(body.data(), body.data() + body.size(), &json, &errors))
            << errors << body;
        return json;
    }

    vantor::test::LoopbackService service;
    std::atomic<std::int64_t> now{kStartMs};
};

}  // namespace sentrytest
