#pragma once
// Where method answers go on their way to a page: at once to the calling
// browser, or, while a model synchronisation is pending, after it, so that
// the page sees the model changes a method made before its promise settles.
//
// Threads: any thread (answers of asynchronous methods come from task
// threads).

#include "launcher/cef_ui/layer/CefBrowser.h"

namespace bridge {

class DependentMessageSender {
public:
    virtual ~DependentMessageSender() = default;
    virtual void sendDependentMessage(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefProcessMessage> message) = 0;
};

// Sends every message at once.
class DirectMessageSender final : public DependentMessageSender {
public:
    void sendDependentMessage(CefRefPtr<CefBrowser> browser,
                              CefRefPtr<CefProcessMessage> message) override {
        browser->SendProcessMessage(PID_RENDERER, std::move(message));
    }
};

}  // namespace bridge
