/*
 * Gives pages their native functions through JavaScriptCore. installNatives puts a lookup function
 * on the global object; it hands out a function per name, and each call goes through callNative to
 * Execute. SHA1 answers at once, while interface methods, file dialogs and log listeners keep the
 * page's callbacks in a map, send a process message to the browser, and are completed later by the
 * on... methods. Stored callbacks carry a context id so that releaseContext can drop them.
 * pendingMutex_ guards the pending calls and the call counter; the dialog and listener maps are
 * used without it.
 */
#include "launcher/cef_ui/renderer/ClientV8ExtensionHandler.h"

#include <cmath>
#include <limits>

#include "common/src/utils/filesystem/path.h"
#include "common/src/vashel/Sha1.h"
#include "launcher/cef_ui/bindings/BridgeMessages.h"
#include "launcher/cef_ui/bindings/LauncherObjectText.h"
#include "launcher/cef_ui/bindings/NativeDeclarations.h"
#include "launcher/cef_ui/renderer/V8Conversion.h"

namespace renderer {
namespace {

constexpr const char* kConfigError = "Invalid config provided to openFileDialog(); ";

// State owned by one lookup function; its shared pointer keeps the handler alive as long as the
// page can reach that function.
struct NativeSite {
    std::shared_ptr<ClientV8ExtensionHandler> handler;
    CallSite site;
};

// State owned by one native function a lookup handed out. It copies the site, so it does not
// depend on the lookup function staying alive.
struct NativeFunction {
    std::shared_ptr<ClientV8ExtensionHandler> handler;
    CallSite site;
    std::string name;
};

bool isFunction(const JsValue& value) {
    return value && jsc_value_is_function(value.get());
}

bool isString(const JsValue& value) {
    return value && jsc_value_is_string(value.get());
}

// Accepts a number only if it is whole and fits an int: 5.0 gives 5, while 5.5 and 3000000000 give
// none.
std::optional<int> integerOf(const JsValue& value) {
    if (!value || !jsc_value_is_number(value.get())) {
        return std::nullopt;
    }
    double number = jsc_value_to_double(value.get());
    // NaN fails the first test because it is unequal to itself, and infinity fails the range test.
    // The range must be checked before the cast, which is undefined for a value that does not fit.
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

// Entry point for a call from the page: gathers the arguments, runs Execute and turns its outcome
// into a return value or a JavaScript exception.
JSCValue* callNative(GPtrArray* arguments, gpointer data) {
    auto* native = static_cast<NativeFunction*>(data);
    JSCContext* context = jsc_context_get_current();
    if (context == nullptr) {
        context = native->site.context;
    }
    std::vector<JsValue> values;
    for (guint i = 0; i < arguments->len; ++i) {
        values.push_back(JsValue::share(static_cast<JSCValue*>(g_ptr_array_index(arguments, i))));
    }
    // The copy takes the context the call runs in but keeps the contextId from installation, the
    // key by which releaseContext finds stored callbacks.
    CallSite site = native->site;
    site.context = context;
    JsValue result;
    std::string exception;
    // The handler may drop this function's site while it runs.
    auto handler = native->handler;
    bool handled = handler->Execute(native->name, values, site, result, exception);
    // An exception text is raised in the page; the undefined returned with it only satisfies the
    // callback's signature.
    if (handled && !exception.empty()) {
        jsc_context_throw(context, exception.c_str());
        return jsc_value_new_undefined(context);
    }
    if (handled && result) {
        // JavaScriptCore takes ownership of the returned reference, and result drops its own on
        // leaving, so one more is needed.
        return static_cast<JSCValue*>(g_object_ref(result.get()));
    }
    // Reached by calls with nothing to return at once, such as interface methods, whose answer
    // comes through their callbacks.
    return jsc_value_new_undefined(context);
}

// Answers the page's request for a native by name. An unknown name gives undefined rather than an
// exception, so the page can test for it.
JSCValue* lookupNative(const char* name, gpointer data) {
    auto* lookup = static_cast<NativeSite*>(data);
    JSCContext* context = jsc_context_get_current();
    if (context == nullptr) {
        context = lookup->site.context;
    }
    if (name == nullptr || !lookup->handler->isNative(name)) {
        return jsc_value_new_undefined(context);
    }
    // Owned by the JavaScript function made below, whose destroy callback deletes it. Each lookup
    // makes a new pair, even for the same name.
    auto* native = new NativeFunction{lookup->handler, lookup->site, name};
    // Variadic, so that any number of arguments gets through and each native checks its own count.
    return jsc_value_new_function_variadic(
        context, name, G_CALLBACK(callNative), native,
        [](gpointer p) { delete static_cast<NativeFunction*>(p); }, JSC_TYPE_VALUE);
}

JsValue newArrayOf(JSCContext* context, const std::vector<JsValue>& items) {
    // G_TYPE_NONE ends the argument list at once, which makes an empty array to be filled by
    // index.
    JsValue array = JsValue::adopt(jsc_value_new_array(context, G_TYPE_NONE));
    for (std::size_t i = 0; i < items.size(); ++i) {
        jsc_value_object_set_property_at_index(array.get(), static_cast<guint>(i), items[i].get());
    }
    return array;
}

}  // namespace

ClientV8ExtensionHandler::ClientV8ExtensionHandler(bridge::InterfaceMethods methods) {
    for (auto& method : methods) {
        // The key is copied first because the whole method, name included, is moved into the map
        // on the next line.
        std::string name = method.name;
        methods_.emplace(std::move(name), std::move(method));
    }
}

// The pointer refers into methods_, which the constructor fills, and is null for an unknown name.
const bridge::InterfaceMethod* ClientV8ExtensionHandler::findMethod(const std::string& name) const {
    auto found = methods_.find(name);
    return found != methods_.end() ? &found->second : nullptr;
}

// Has to agree with Execute: a name accepted here but not handled there gives the page a function
// that returns undefined.
bool ClientV8ExtensionHandler::isNative(const std::string& name) const {
    if (findMethod(name) != nullptr) {
        return true;
    }
    for (auto fixed : bridge::kFixedNatives) {
        if (name == fixed) {
            return true;
        }
    }
    return false;
}

void ClientV8ExtensionHandler::installNatives(const CallSite& site) {
    // shared_from_this requires a handler already held by a shared_ptr, so this cannot be called
    // from the constructor.
    auto* lookup = new NativeSite{shared_from_this(), site};
    JsValue function = JsValue::adopt(jsc_value_new_function(
        site.context, bridge::kNativeLookupFunction.data(), G_CALLBACK(lookupNative), lookup,
        [](gpointer p) { delete static_cast<NativeSite*>(p); }, JSC_TYPE_VALUE, 1, G_TYPE_STRING));
    JsValue global = JsValue::adopt(jsc_context_get_global_object(site.context));
    // Configurable alone means the property is neither enumerable nor writable: it stays out of
    // for-in loops and plain assignment does not replace it, but it can be deleted or redefined.
    jsc_value_object_define_property_data(global.get(), bridge::kNativeLookupFunction.data(),
                                          JSC_VALUE_PROPERTY_CONFIGURABLE, function.get());
}

// Returns whether the name was handled, not whether the call succeeded. Wrong arguments still
// return true, with exception set; false is left for unknown names. Interface methods are tried
// first, so one named like a fixed native would take its place.
bool ClientV8ExtensionHandler::Execute(const std::string& name,
                                       const std::vector<JsValue>& arguments, const CallSite& site,
                                       JsValue& result, std::string& exception) {
    if (const bridge::InterfaceMethod* method = findMethod(name)) {
        return runMethod(*method, arguments, site, exception);
    }
    if (name == "SetLogListener") {
        return setLogListener(arguments, site, exception);
    }
    if (name == "RemoveLogListener") {
        // Local only: the browser keeps feeding the page, which drops it.
        if (auto id = arguments.size() == 1 ? integerOf(arguments[0]) : std::nullopt) {
            // Removing an id that is not registered does nothing and raises no exception.
            logListeners_.erase(*id);
        } else {
            exception = "TVLauncher.removeLogListener: expected a listener id";
        }
        return true;
    }
    if (name == "OpenFileDialog") {
        return openFileDialog(arguments, site, exception);
    }
    if (name == "SHA1") {
        return sha1(arguments, site, result, exception);
    }
    return false;
}

bool ClientV8ExtensionHandler::runMethod(const bridge::InterfaceMethod& method,
                                         const std::vector<JsValue>& arguments,
                                         const CallSite& site, std::string& exception) {
    // The page passes the success callback, the failure callback and, for a method with
    // parameters, one string. Further arguments are ignored.
    std::size_t needed = method.hasParams ? 3 : 2;
    if (arguments.size() < needed || !isFunction(arguments[0]) || !isFunction(arguments[1]) ||
        (method.hasParams && !isString(arguments[2]))) {
        exception = "TVLauncher." + method.name + ": invalid arguments to the native call";
        return true;
    }
    // Held until the message is sent. The entry is stored first, so that a quick reply finds its
    // callbacks.
    std::lock_guard lock(pendingMutex_);
    int callId = nextCallId_++;
    pendingCalls_[callId] = PendingCall{site.contextId, arguments[0], arguments[1]};
    auto message = CefProcessMessage::Create(bridge::kRunMethod);
    auto list = message->GetArgumentList();
    // The message carries the method name, the call id and, if there are any, the parameters. The
    // browser's reply must bring back the same id, as onMethodResult has nothing else to match it
    // by.
    list->SetString(0, method.name);
    list->SetInt(1, callId);
    if (method.hasParams) {
        list->SetString(2, jsStringValue(arguments[2].get()));
    }
    if (site.browser) {
        site.browser->SendProcessMessage(PID_BROWSER, message);
    }
    return true;
}

bool ClientV8ExtensionHandler::setLogListener(const std::vector<JsValue>& arguments,
                                              const CallSite& site, std::string& exception) {
    // The id is chosen by the page, unlike call ids. Registering an id again replaces its
    // callback.
    std::optional<int> id = arguments.size() == 2 ? integerOf(arguments[0]) : std::nullopt;
    if (!id || !isFunction(arguments[1])) {
        exception = "TVLauncher.setLogListener: expected a listener id and a function";
        return true;
    }
    logListeners_[*id] = ContextCallback{site.contextId, arguments[1]};
    auto message = CefProcessMessage::Create(bridge::kRegisterLogListener);
    message->GetArgumentList()->SetInt(0, *id);
    if (site.browser) {
        site.browser->SendProcessMessage(PID_BROWSER, message);
    }
    return true;
}

// Checks the whole config before storing or sending anything, so a rejected one leaves no
// callbacks behind. Only onSuccess is required; each other property has a default when absent, but
// is an error when present with the wrong type.
bool ClientV8ExtensionHandler::openFileDialog(const std::vector<JsValue>& arguments,
                                              const CallSite& site, std::string& exception) {
    if (arguments.size() != 1 || !arguments[0] || !jsc_value_is_object(arguments[0].get())) {
        exception = std::string(kConfigError) + "The config must be an object.";
        return true;
    }
    JSCValue* config = arguments[0].get();
    int mode = bridge::FILE_DIALOG_OPEN;
    bool readFile = false;
    if (jsHasProperty(config, "mode")) {
        JsValue value = jsProperty(config, "mode");
        // A mode that is not a string becomes empty text, which matches no name below and ends as
        // "Invalid mode."
        std::string text = isString(value) ? jsStringValue(value.get()) : std::string();
        if (text == "open_file") {
            mode = bridge::FILE_DIALOG_OPEN;
        } else if (text == "read_file") {
            // Shows the same dialog as open_file; the separate flag in the message asks for the
            // file's content as well.
            mode = bridge::FILE_DIALOG_OPEN;
            readFile = true;
        } else if (text == "open_multiple_files") {
            mode = bridge::FILE_DIALOG_OPEN_MULTIPLE;
        } else if (text == "open_folder") {
            mode = bridge::FILE_DIALOG_OPEN_FOLDER;
        } else if (text == "save_file") {
            mode = bridge::FILE_DIALOG_SAVE;
        } else {
            exception = std::string(kConfigError) + "Invalid mode.";
            return true;
        }
    }
    JsValue onSuccess =
        jsHasProperty(config, "onSuccess") ? jsProperty(config, "onSuccess") : JsValue();
    if (!isFunction(onSuccess)) {
        exception = std::string(kConfigError) + "Missing or invalid onSuccess callback.";
        return true;
    }
    // Stays empty when the page gives none, and is tested again before being called on cancel.
    JsValue onCancelled;
    if (jsHasProperty(config, "onCancelled")) {
        onCancelled = jsProperty(config, "onCancelled");
        if (!isFunction(onCancelled)) {
            exception = std::string(kConfigError) + "Invalid onCancelled callback.";
            return true;
        }
    }
    std::string title;
    if (jsHasProperty(config, "title")) {
        JsValue value = jsProperty(config, "title");
        if (!isString(value)) {
            exception = std::string(kConfigError) + "Invalid title.";
            return true;
        }
        title = jsStringValue(value.get());
    }
    std::string path;
    if (jsHasProperty(config, "path")) {
        JsValue value = jsProperty(config, "path");
        if (!isString(value)) {
            exception = std::string(kConfigError) + "Invalid path.";
            return true;
        }
        std::string text = jsStringValue(value.get());
        // An empty path stays empty and is not passed through the path conversion.
        if (!text.empty()) {
            path = vantor::filesystem::path::from_native(text).nativeString();
        }
    }
    CefListValue filters;
    if (jsHasProperty(config, "filters")) {
        JsValue value = jsProperty(config, "filters");
        if (!value || !jsc_value_is_array(value.get())) {
            exception = std::string(kConfigError) + "Invalid filters.";
            return true;
        }
        JsValue length = jsProperty(value.get(), "length");
        auto count = static_cast<unsigned>(jsc_value_to_double(length.get()));
        for (unsigned i = 0; i < count; ++i) {
            JsValue item = JsValue::adopt(jsc_value_object_get_property_at_index(value.get(), i));
            if (!isString(item)) {
                // The message names the position: a number as third filter gives "Invalid
                // filters[2]."
                exception =
                    std::string(kConfigError) + "Invalid filters[" + std::to_string(i) + "].";
                return true;
            }
            filters.SetString(i, jsStringValue(item.get()));
        }
    }
    int selectedFilter = 0;
    if (jsHasProperty(config, "selectedFilter")) {
        // integerOf also turns down fractions, so 1.5 is an error and is not rounded.
        auto value = integerOf(jsProperty(config, "selectedFilter"));
        if (!value) {
            exception = std::string(kConfigError) + "Invalid selectedFilter.";
            return true;
        }
        selectedFilter = *value;
    }
    // Replies are matched by browser id, so this key must be the one given to
    // onOpenFileDialogCallback.
    int browserId = site.browser ? site.browser->GetIdentifier() : 0;
    // One open dialog per page: a second keeps the first one's callbacks.
    fileDialogs_.emplace(browserId, FileDialogCallbacks{site.contextId, onSuccess, onCancelled});
    auto message = CefProcessMessage::Create(bridge::kOpenFileDialog);
    auto list = message->GetArgumentList();
    // The positions are the message layout: mode, title, path, filters, selected filter, read-file
    // flag. The receiver reads them by index, so the order cannot change on one side alone.
    list->SetInt(0, mode);
    list->SetString(1, title);
    list->SetString(2, path);
    list->SetList(3, filters);
    list->SetInt(4, selectedFilter);
    list->SetBool(5, readFile);
    if (site.browser) {
        site.browser->SendProcessMessage(PID_BROWSER, message);
    }
    return true;
}

bool ClientV8ExtensionHandler::sha1(const std::vector<JsValue>& arguments, const CallSite& site,
                                    JsValue& result, std::string& exception) {
    if (arguments.size() != 1 || !isString(arguments[0])) {
        exception = "TVLauncher.sha1: expected one string";
        return true;
    }
    // Computed here without a message to the browser, so the hash is the call's direct return
    // value.
    result = jsString(site.context, vashel::sha1Hex(jsStringValue(arguments[0].get())));
    return true;
}

// Finds and removes the entry under one lock, so a call is answered at most once and a second
// reply with the same id finds nothing. The lock is released on return, before any page code runs;
// a callback that makes another native call would otherwise block on it in runMethod.
std::optional<ClientV8ExtensionHandler::PendingCall> ClientV8ExtensionHandler::takePendingCall(
    int callId) {
    std::lock_guard lock(pendingMutex_);
    auto found = pendingCalls_.find(callId);
    if (found == pendingCalls_.end()) {
        return std::nullopt;
    }
    // Moved out first, since erasing destroys the entry.
    PendingCall call = std::move(found->second);
    pendingCalls_.erase(found);
    return call;
}

std::size_t ClientV8ExtensionHandler::pendingCallCount() {
    std::lock_guard lock(pendingMutex_);
    return pendingCalls_.size();
}

void ClientV8ExtensionHandler::onMethodResult(int callId, bool success, const std::string& text) {
    auto call = takePendingCall(callId);
    // An id may be gone because releaseContext dropped it with its page; the late reply is then
    // ignored.
    if (!call) {
        return;
    }
    JsValue& function = success ? call->success : call->failure;
    // The context comes from the callback itself, so the argument is created where the function
    // lives.
    JSCContext* context = jsc_value_get_context(function.get());
    JsValue argument = jsString(context, text);
    jsCallIgnoringResult(function.get(), {argument.get()});
}

// Completes a dialog. The reply holds the filter index, a content flag, then either one path and
// its content or a list of paths. For a read_file dialog the page gets path, content and filter;
// otherwise it gets an array of paths and the filter.
void ClientV8ExtensionHandler::onOpenFileDialogCallback(int browserId,
                                                        const CefProcessMessage& message) {
    auto found = fileDialogs_.find(browserId);
    if (found == fileDialogs_.end()) {
        return;
    }
    FileDialogCallbacks callbacks = std::move(found->second);
    // Removed before any callback runs: emplace does not replace an entry, so a dialog opened from
    // inside the callback would otherwise lose its own callbacks.
    fileDialogs_.erase(found);
    const CefListValue& arguments = *message.GetArgumentList();
    int filter = arguments.GetInt(0);
    bool fileContent = arguments.GetBool(1);
    JSCContext* context = jsc_value_get_context(callbacks.onSuccess.get());
    JsValue filterValue = JsValue::adopt(jsc_value_new_number(context, filter));
    if (fileContent) {
        JsValue path = jsString(context, arguments.GetString(2));
        JsValue content = cefValueToV8(context, arguments.GetValue(3));
        jsCallIgnoringResult(callbacks.onSuccess.get(),
                             {path.get(), content.get(), filterValue.get()});
        return;
    }
    auto paths = arguments.GetList(2);
    // No list or an empty one counts as cancelled.
    if (!paths || paths->GetSize() == 0) {
        if (callbacks.onCancelled) {
            jsCallIgnoringResult(callbacks.onCancelled.get(), {});
        }
        return;
    }
    std::vector<JsValue> items;
    for (std::size_t i = 0; i < paths->GetSize(); ++i) {
        items.push_back(jsString(context, paths->GetString(i)));
    }
    JsValue array = newArrayOf(context, items);
    jsCallIgnoringResult(callbacks.onSuccess.get(), {array.get(), filterValue.get()});
}

void ClientV8ExtensionHandler::onGameInstanceLog(const CefProcessMessage& message) {
    const CefListValue& arguments = *message.GetArgumentList();
    // Argument 0 is the listener id and the rest are log lines: 7, "a", "b" calls listener 7 with
    // ["a", "b"]. Lines for a removed listener are dropped here.
    auto found = logListeners_.find(arguments.GetInt(0));
    if (found == logListeners_.end()) {
        return;
    }
    // Copied out of the map because the callback may remove its own listener, and so erase this
    // entry, while it runs.
    JsValue callback = found->second.callback;
    JSCContext* context = jsc_value_get_context(callback.get());
    std::vector<JsValue> lines;
    for (std::size_t i = 1; i < arguments.GetSize(); ++i) {
        lines.push_back(cefValueToV8(context, arguments.GetValue(i)));
    }
    JsValue array = newArrayOf(context, lines);
    jsCallIgnoringResult(callback.get(), {array.get()});
}

// To be called when a page's context goes away. It drops every callback stored under that id, so
// replies that arrive later find no entry and are ignored.
void ClientV8ExtensionHandler::releaseContext(ContextId context) {
    {
        // The inner block limits the lock to the pending calls, the only one of the three maps it
        // guards.
        std::lock_guard lock(pendingMutex_);
        std::erase_if(pendingCalls_,
                      [context](const auto& e) { return e.second.context == context; });
    }
    std::erase_if(fileDialogs_, [context](const auto& e) { return e.second.context == context; });
    std::erase_if(logListeners_, [context](const auto& e) { return e.second.context == context; });
}

}  // namespace renderer
