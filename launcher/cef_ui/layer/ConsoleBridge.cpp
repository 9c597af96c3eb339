/*
 * Carries console calls from pages to native code in two halves. The injected script posts an
 * object with the keys l, m, s and n, and readConsoleLine turns such an object back into a
 * ConsoleLine. Those keys, and the channel name that the script spells out itself, must stay the
 * same on both sides.
 */
#include "launcher/cef_ui/layer/ConsoleBridge.h"

namespace cef_layer {
namespace {

constexpr const char* kConsoleScript = R"JS((function () {
  if (window.__vantorConsoleInstalled) { return; }
  window.__vantorConsoleInstalled = true;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.vantorConsole;
  if (!channel) { return; }
  var levels = { debug: 1, log: 2, info: 2, warn: 3, error: 4 };
  Object.keys(levels).forEach(function (name) {
    var original = console[name];
    console[name] = function () {
      var args = Array.prototype.slice.call(arguments);
      var source = '', line = 0;
      try {
        var frames = String(new Error().stack).split('\n');
        var caller = /^(?:[^@]*@)?(.+):(\d+):\d+$/.exec(frames[1] || '');
        if (caller) { source = caller[1]; line = Number(caller[2]); }
      } catch (e) {}
      var text = args.map(function (a) {
        if (typeof a === 'string') { return a; }
        try { return JSON.stringify(a); } catch (e) { return String(a); }
      }).join(' ');
      try { channel.postMessage({ l: levels[name], m: text, s: source, n: line }); } catch (e) {}
      return original.apply(console, arguments);
    };
  });
})();)JS";

// A missing or non-string property gives empty text. The property value and its converted text
// both belong to this function, so both are released once the text is copied.
std::string stringProperty(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (value != nullptr && jsc_value_is_string(value)) {
        gchar* raw = jsc_value_to_string(value);
        text = raw != nullptr ? raw : "";
        g_free(raw);
    }
    if (value != nullptr) {
        g_object_unref(value);
    }
    return text;
}

// A missing or non-numeric property reads as 0, so a line posted without a level gets 0, not the
// default of 2 in ConsoleLine.
int intProperty(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    int number = value != nullptr && jsc_value_is_number(value) ? jsc_value_to_int32(value) : 0;
    if (value != nullptr) {
        g_object_unref(value);
    }
    return number;
}

}  // namespace

void installConsoleBridge(WebKitUserContentManager* content) {
    WebKitUserScript* script =
        webkit_user_script_new(kConsoleScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The manager holds its own reference to the script, so this one can go.
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(content, kConsoleChannel);
}

bool readConsoleLine(WebKitJavascriptResult* result, ConsoleLine& line) {
    // Borrowed from the result, so it is not released here, unlike the properties read from it.
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || !jsc_value_is_object(value)) {
        return false;
    }
    line.level = intProperty(value, "l");
    line.message = stringProperty(value, "m");
    line.source = stringProperty(value, "s");
    line.line = intProperty(value, "n");
    return true;
}

}  // namespace cef_layer
