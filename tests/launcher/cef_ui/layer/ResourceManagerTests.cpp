/*
 * Checks that the resource manager offers a request to its providers in order until one answers,
 * and that MIME types follow from a URL's extension. Test providers note each question in a shared
 * log and then answer at once, answer from the file thread, or pass the request on. A helper
 * starts a request, reads the whole answer into a result and pumps the main context until that is
 * done. The manager tests need the task threads running; the MIME test does not.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "launcher/cef_ui/layer/CefResourceManager.h"
#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/layer/MimeTypes.h"
#include "launcher/cef_ui/layer/TaskRuntime.h"

namespace {

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override { cef_layer::TaskRuntime::start(); }
    void TearDown() override { cef_layer::TaskRuntime::stop(); }
};

// Answers its prefix with a fixed text, now or from the file thread; records
// what it was asked.
class TextProvider : public CefResourceManager::Provider {
public:
    // The log is borrowed, so it must outlive the manager that owns this provider. The tests
    // declare it first for that reason.
    TextProvider(std::string prefix, std::string text, bool later, std::vector<std::string>* log)
        : prefix_(std::move(prefix)), text_(std::move(text)), later_(later), log_(log) {}
    bool OnRequest(std::shared_ptr<CefResourceManager::Request> request) override {
        EXPECT_TRUE(CefCurrentlyOn(TID_IO));
        log_->push_back(prefix_ + " asked " + request->url());
        // A match at position 0 means the URL starts with the prefix. Returning false leaves the
        // request to the next provider.
        if (request->url().rfind(prefix_, 0) != 0) {
            return false;
        }
        // The lambda owns this copy through a shared pointer, so a posted answer does not depend
        // on the provider's own string.
        auto text = std::make_shared<std::string>(text_);
        auto answer = [request, text] {
            request->Continue(std::make_shared<CefStreamResourceHandler>(
                request->mime_type_resolver()(request->url()),
                CefStreamReader::CreateForData(text->data(), text->size())));
            // The handler reads the text later; keep it alive with the request.
            static std::vector<std::shared_ptr<std::string>> keep;
            keep.push_back(text);
        };
        if (later_) {
            // OnRequest returns true before this answer exists; the captured request keeps it
            // alive until the file thread continues it.
            CefPostTask(TID_FILE, answer);
        } else if (text_.empty()) {
            // Claiming the request and then continuing with null also passes it on, so an empty
            // text tests a second way to decline.
            request->Continue(nullptr);
        } else {
            answer();
        }
        return true;
    }

private:
    std::string prefix_;
    std::string text_;
    bool later_;
    std::vector<std::string>* log_;
};

struct Result {
    // Stored last, after the plain fields, so a thread that sees it true may read them without a
    // lock.
    std::atomic<bool> done{false};
    bool answered = false;
    std::string mime;
    std::string body;
};

// Blocks until the request is over. The callback holds a reference to the result, so returning
// earlier would leave it dangling.
void run(CefRefPtr<CefResourceManager> manager, const std::string& url, Result& result) {
    auto request = CefRequest::Create();
    request->SetURL(url);
    manager->StartRequest(request, [&result, request](CefRefPtr<CefResourceHandler> handler) {
        // A null handler means that no provider answered; the result then keeps its defaults and
        // is only marked done.
        if (handler) {
            struct NoCallback : CefCallback {
                void Continue() override {}
                void Cancel() override {}
            };
            auto callback = std::make_shared<NoCallback>();
            result.answered = handler->ProcessRequest(request, callback);
            auto response = std::make_shared<CefResponse>();
            std::int64_t length = 0;
            std::string redirect;
            handler->GetResponseHeaders(response, length, redirect);
            result.mime = response->GetMimeType();
            char buffer[16];
            int read = 0;
            // Each pass appends just the bytes reported as read, so a body longer than the 16-byte
            // buffer would also arrive whole. A false return ends the body.
            while (handler->ReadResponse(buffer, sizeof buffer, read, callback)) {
                result.body.append(buffer, static_cast<std::size_t>(read));
            }
        }
        result.done = true;
    });
    cef_layer::runMainContextUntil([&] { return result.done.load(); });
}

// The providers are added with orders 60, 50 and 55 but asked as 50, 55, 60. A request for b is
// therefore declined by a with false, by the empty one with null, and answered last by b.
TEST_F(ResourceManagerTest, ProvidersAreAskedByOrderAndPassOnRequestsTheyLeave) {
    std::vector<std::string> log;
    auto manager = CefResourceManager::Create();
    manager->AddProvider(std::make_unique<TextProvider>("vantor://b/", "from b", true, &log), 60,
                         "b");
    manager->AddProvider(std::make_unique<TextProvider>("vantor://a/", "from a", false, &log), 50,
                         "a");
    manager->AddProvider(std::make_unique<TextProvider>("vantor://", "", false, &log), 55, "empty");

    Result first;
    run(manager, "vantor://a/page.html", first);
    EXPECT_TRUE(first.answered);
    EXPECT_EQ(first.body, "from a");
    EXPECT_EQ(first.mime, "text/html");

    // Drops the first request's entries, so the log can be compared exactly.
    log.clear();
    Result second;
    run(manager, "vantor://b/app.js?x=1", second);
    EXPECT_EQ(second.body, "from b");
    EXPECT_EQ(second.mime, "text/javascript");
    EXPECT_EQ(log, (std::vector<std::string>{"vantor://a/ asked vantor://b/app.js?x=1",
                                             "vantor:// asked vantor://b/app.js?x=1",
                                             "vantor://b/ asked vantor://b/app.js?x=1"}));

    Result none;
    run(manager, "https://example.invalid/", none);
    EXPECT_FALSE(none.answered);
    EXPECT_TRUE(none.body.empty());

    // Removal goes by the identifier given to AddProvider. The other two providers stay and both
    // decline this URL, so the body is empty.
    manager->RemoveProviders("a");
    Result removed;
    run(manager, "vantor://a/page.html", removed);
    EXPECT_TRUE(removed.body.empty());
}

TEST(MimeTypes, TableByExtension) {
    // Letter case is ignored, and a query or fragment is cut off first: app.js?v=2#top counts as
    // js. Only a dot in the last path part counts, so dir.v2/file has no extension and gets the
    // fallback type.
    const std::pair<const char*, const char*> cases[] = {
        {"vantor://launcher/index.html", "text/html"},
        {"vantor://launcher/INDEX.HTM", "text/html"},
        {"vantor://launcher/js/app.js?v=2#top", "text/javascript"},
        {"vantor://launcher/css/site.css", "text/css"},
        {"vantor://launcher/data.json", "application/json"},
        {"vantor://launcher/img/logo.png", "image/png"},
        {"vantor://launcher/img/photo.jpeg", "image/jpeg"},
        {"vantor://launcher/img/icon.svg", "image/svg+xml"},
        {"vantor://launcher/fonts/a.woff2", "font/woff2"},
        {"vantor://launcher/media/intro.webm", "video/webm"},
        {"vantor://launcher/dir.v2/file", "application/octet-stream"},
        {"vantor://launcher/file.unknownext", "application/octet-stream"},
    };
    for (const auto& [url, type] : cases) {
        EXPECT_EQ(cef_layer::mimeTypeForUrl(url), type) << url;
    }
    EXPECT_EQ(CefGetMimeType("PNG"), "image/png");
    // The lookup by bare extension gives an empty string for an unknown one, where the lookup by
    // URL falls back to application/octet-stream.
    EXPECT_EQ(CefGetMimeType("exe"), "");
}

}  // namespace
