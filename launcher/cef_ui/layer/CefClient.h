/*
 * Declares what a client of the layer can override: CefClient hands out one handler per group of
 * events, and each handler holds the callbacks of its group. CefClient's getters answer null and
 * the callbacks have bodies, so a client overrides just what it needs. Answers that cannot be
 * given at once go through a callback object, as for geolocation and certificate errors. The
 * meaning of a bool result differs from method to method: true cancels a navigation, a popup or a
 * drag, while false cancels a request with a bad certificate.
 */
#pragma once
// The client of a browser and the handlers it hands out. Every callback comes
// on the UI thread, except CefRequestHandler::GetResourceHandler and
// OnBeforeResourceLoad, which come on the IO thread. A method left alone keeps
// the default below (the event is not handled).

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/cef_ui/layer/CefBrowser.h"
#include "launcher/cef_ui/layer/CefRequest.h"
#include "launcher/cef_ui/layer/CefResourceHandler.h"
#include "launcher/cef_ui/layer/CefResourceManager.h"

// Context menu type flags of the clicked point.
enum cef_context_menu_type_flags_t {
    // Each kind is one bit, so a point can carry several: a link inside a selection gives 4 | 16 =
    // 20.
    CM_TYPEFLAG_NONE = 0,
    CM_TYPEFLAG_PAGE = 1 << 0,
    CM_TYPEFLAG_FRAME = 1 << 1,
    CM_TYPEFLAG_LINK = 1 << 2,
    CM_TYPEFLAG_MEDIA = 1 << 3,
    CM_TYPEFLAG_SELECTION = 1 << 4,
    CM_TYPEFLAG_EDITABLE = 1 << 5,
};

class CefContextMenuParams {
public:
    virtual ~CefContextMenuParams() = default;
    // A combination of cef_context_menu_type_flags_t bits; test it with & and not with ==, since
    // more than one may be set.
    virtual int GetTypeFlags() = 0;
};

class CefMenuModel {
public:
    virtual ~CefMenuModel() = default;
    virtual std::size_t GetCount() = 0;
    virtual bool Clear() = 0;
};

class CefDragData {
public:
    virtual ~CefDragData() = default;
    virtual bool IsFile() = 0;
};

// A default region is empty and not draggable.
struct CefDraggableRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool draggable = false;
};

// Counting starts at 1, so 0 is not a severity, and the values rise with it up to
// LOGSEVERITY_ERROR, which is 4. Comparisons such as "warning or worse" rely on this order.
enum cef_log_severity_t {
    LOGSEVERITY_DEBUG = 1,
    LOGSEVERITY_INFO,
    LOGSEVERITY_WARNING,
    LOGSEVERITY_ERROR,
};

// Zero is a failure here too, so a status must not be tested as if 0 meant a normal end.
enum cef_termination_status_t {
    TS_ABNORMAL_TERMINATION = 0,
    TS_PROCESS_WAS_KILLED,
    TS_PROCESS_CRASHED,
    TS_PROCESS_OOM,
};

enum cef_window_open_disposition_t {
    WOD_UNKNOWN = 0,
    WOD_CURRENT_TAB,
    WOD_NEW_FOREGROUND_TAB,
    WOD_NEW_BACKGROUND_TAB,
    WOD_NEW_WINDOW,
    WOD_NEW_POPUP,
};

// Load error codes the layer reports (negative, as the pages know them).
enum cef_errorcode_t {
    // The one value that is not negative, so a comparison with ERR_NONE tells success from
    // failure. The other values are fixed numbers and their order in the list carries no meaning:
    // -207 stands after -302.
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_FILE_NOT_FOUND = -6,
    ERR_TIMED_OUT = -7,
    ERR_CONNECTION_REFUSED = -102,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_UNKNOWN_URL_SCHEME = -302,
    ERR_CERT_INVALID = -207,
};

// The answer to OnCertificateError. Its Continue takes the decision as an argument, unlike
// CefCallback::Continue, which takes none, so the two are not interchangeable.
class CefRequestCallback {
public:
    virtual ~CefRequestCallback() = default;
    virtual void Continue(bool allow) = 0;
    virtual void Cancel() = 0;
};

class CefContextMenuHandler {
public:
    virtual ~CefContextMenuHandler() = default;
    // The default leaves the menu model as it was passed in; an override changes the menu through
    // that model.
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                     CefRefPtr<CefContextMenuParams>, CefRefPtr<CefMenuModel>) {}
    virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                      CefRefPtr<CefContextMenuParams>, int) {
        return false;
    }
};

class CefDisplayHandler {
public:
    virtual ~CefDisplayHandler() = default;
    virtual void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const std::string&) {}
    virtual void OnTitleChange(CefRefPtr<CefBrowser>, const std::string&) {}
    virtual void OnFaviconURLChange(CefRefPtr<CefBrowser>, const std::vector<std::string>&) {}
    virtual void OnFullscreenModeChange(CefRefPtr<CefBrowser>, bool) {}
    virtual bool OnConsoleMessage(CefRefPtr<CefBrowser>, cef_log_severity_t,
                                  const std::string& /*message*/, const std::string& /*source*/,
                                  int /*line*/) {
        return false;
    }
};

class CefDragHandler {
public:
    virtual ~CefDragHandler() = default;
    // True cancels the drag.
    virtual bool OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>, int /*mask*/) {
        return false;
    }
    // The layer never reports draggable regions (windows keep the desktop's
    // own decorations).
    virtual void OnDraggableRegionsChanged(CefRefPtr<CefBrowser>,
                                           const std::vector<CefDraggableRegion>&) {}
};

class CefFocusHandler {
public:
    virtual ~CefFocusHandler() = default;
    virtual void OnTakeFocus(CefRefPtr<CefBrowser>, bool) {}
};

// Carries the answer to a permission request that the handler did not refuse at once. The handler
// has to keep its reference until it calls Continue.
class CefGeolocationCallback {
public:
    virtual ~CefGeolocationCallback() = default;
    virtual void Continue(bool allow) = 0;
};

class CefGeolocationHandler {
public:
    virtual ~CefGeolocationHandler() = default;
    // False refuses at once; true means the callback answers later.
    virtual bool OnRequestGeolocationPermission(CefRefPtr<CefBrowser>, const std::string&, int,
                                                CefRefPtr<CefGeolocationCallback>) {
        // A client without an override therefore refuses every page its location.
        return false;
    }
};

class CefKeyboardHandler {
public:
    virtual ~CefKeyboardHandler() = default;
    virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser>, unsigned /*keyval*/, unsigned /*modifiers*/) {
        return false;
    }
};

class CefLifeSpanHandler {
public:
    virtual ~CefLifeSpanHandler() = default;
    // True cancels the popup (the layer never makes popup browsers).
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                               const std::string& /*targetUrl*/, const std::string& /*frameName*/,
                               cef_window_open_disposition_t, bool /*userGesture*/) {
        // The one bool callback in this header whose default is true. A handler that overrides
        // other methods but not this one still cancels popups, so an override that only wants to
        // look at the target address should keep returning true.
        return true;
    }
    virtual void OnAfterCreated(CefRefPtr<CefBrowser>) {}
    virtual bool DoClose(CefRefPtr<CefBrowser>) { return false; }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser>) {}
};

class CefLoadHandler {
public:
    virtual ~CefLoadHandler() = default;
    virtual void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool, bool, bool) {}
    virtual void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int /*httpStatus*/) {}
    virtual void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_errorcode_t,
                             const std::string& /*errorText*/, const std::string& /*failedUrl*/) {}
};

// Mixes callbacks of both threads in one object. Fields that the two IO thread methods share with
// the others need a lock, or the work has to be posted to one thread.
class CefRequestHandler {
public:
    virtual ~CefRequestHandler() = default;
    // True cancels the navigation.
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                                bool /*userGesture*/, bool /*isRedirect*/) {
        return false;
    }
    // True cancels the navigation (meant for another tab or window).
    virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                  const std::string& /*targetUrl*/, cef_window_open_disposition_t,
                                  bool /*userGesture*/) {
        return false;
    }
    virtual cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                    CefRefPtr<CefRequest>, CefRefPtr<CefCallback>) {
        // Lets the request go on unchanged, without use of the callback.
        return RV_CONTINUE;
    }
    virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>,
                                                             CefRefPtr<CefFrame>,
                                                             CefRefPtr<CefRequest>) {
        // Null means that the client offers no handler of its own for this request.
        return nullptr;
    }
    // False cancels the request; true with callback->Continue(true) lets it go.
    virtual bool OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t,
                                    const std::string& /*requestUrl*/,
                                    CefRefPtr<CefRequestCallback>) {
        // Here false is the refusing answer, the reverse of OnBeforeBrowse, so a client that does
        // not override this rejects bad certificates.
        return false;
    }
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t) {}
};

// Callers have to expect null from each getter. A client that implements handlers itself and
// returns itself must do so with shared_from_this(): CefRefPtr counts references outside the
// object, as std::shared_ptr does, and a new pointer made from "this" would become a second owner
// and delete the object twice.
class CefClient {
public:
    virtual ~CefClient() = default;
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
    virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
    virtual CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() { return nullptr; }
    virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
    // A message from the page's web process; true when handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                          CefRefPtr<CefProcessMessage>) {
        // Leaves the message unhandled.
        return false;
    }
};
