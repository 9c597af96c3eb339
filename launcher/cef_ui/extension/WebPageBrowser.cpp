/*
 * Sends a process message to the page's view as a WebKit user message, refusing other targets, a
 * null message or a page that is gone.
 */
#include "launcher/cef_ui/extension/WebPageBrowser.h"

#include "launcher/cef_ui/messages/ProcessMessageCodec.h"

namespace renderer {

bool WebPageBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
    WebKitWebPage* page = page_.load();
    if (target != PID_BROWSER || !message || page == nullptr) {
        return false;
    }
    GVariant* parameters = cef_layer::encodeArguments(*message->GetArgumentList());
    WebKitUserMessage* userMessage =
        webkit_user_message_new(message->GetName().c_str(), parameters);
    // No reply callback is given, so true means handed over, not received.
    webkit_web_page_send_message_to_view(page, userMessage, nullptr, nullptr, nullptr);
    return true;
}

}  // namespace renderer
