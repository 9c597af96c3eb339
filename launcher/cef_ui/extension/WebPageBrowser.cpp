#include "launcher/cef_ui/extension/WebPageBrowser.h"

#include "launcher/cef_ui/messages/ProcessMessageCodec.h"

namespace renderer {

WebPageBrowser::WebPageBrowser(WebKitWebPage* page)
    : page_(page), identifier_(static_cast<int>(webkit_web_page_get_id(page))) {
    g_object_weak_ref(G_OBJECT(page), &WebPageBrowser::onPageGone, this);
}

WebPageBrowser::~WebPageBrowser() {
    if (WebKitWebPage* page = page_.load()) {
        g_object_weak_unref(G_OBJECT(page), &WebPageBrowser::onPageGone, this);
    }
}

void WebPageBrowser::onPageGone(gpointer data, GObject*) {
    static_cast<WebPageBrowser*>(data)->page_.store(nullptr);
}

bool WebPageBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
    WebKitWebPage* page = page_.load();
    if (target != PID_BROWSER || !message || page == nullptr) {
        return false;
    }
    GVariant* parameters = cef_layer::encodeArguments(*message->GetArgumentList());
    WebKitUserMessage* userMessage =
        webkit_user_message_new(message->GetName().c_str(), parameters);
    webkit_web_page_send_message_to_view(page, userMessage, nullptr, nullptr, nullptr);
    return true;
}

}  // namespace renderer
