#pragma once
// A message between the browser process and a renderer: a name and a list of
// arguments. Built on one thread and handed on whole.
//
// On the wire (both directions) a message is one WebKitUserMessage whose name
// is the message name and whose parameters are the GVariant form of the
// argument list (ProcessMessageCodec.h). The browser side sends with
// CefBrowser::SendProcessMessage(PID_RENDERER, ...) and receives in
// CefClient::OnProcessMessageReceived on the UI thread; the renderer side
// (the web process extension, CefRenderer.h) sends with its own
// CefBrowser::SendProcessMessage(PID_BROWSER, ...) and receives in
// CefRenderProcessHandler::OnProcessMessageReceived on the web process's main
// thread.

#include <string>

#include "launcher/cef_ui/messages/CefValues.h"

class CefProcessMessage {
public:
    static CefRefPtr<CefProcessMessage> Create(const std::string& name) {
        return std::make_shared<CefProcessMessage>(name);
    }
    explicit CefProcessMessage(std::string name)
        : name_(std::move(name)), arguments_(CefListValue::Create()) {}
    const std::string& GetName() const { return name_; }
    CefRefPtr<CefListValue> GetArgumentList() const { return arguments_; }
    CefRefPtr<CefProcessMessage> Copy() const {
        auto copy = Create(name_);
        *copy->arguments_ = *arguments_;
        return copy;
    }

private:
    std::string name_;
    CefRefPtr<CefListValue> arguments_;
};
