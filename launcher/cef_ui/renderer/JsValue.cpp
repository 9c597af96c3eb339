/*
 * Wraps JavaScriptCore's GLib calls so that each reference they return is either adopted by a
 * JsValue or released before the helper ends. Text crosses in both directions as counted bytes, so
 * an embedded NUL does not cut it short.
 */
#include "launcher/cef_ui/renderer/JsValue.h"

#include <vector>

namespace renderer {

JsValue jsString(JSCContext* context, const std::string& utf8) {
    // g_bytes_new copies the text, so the caller's string may go as soon as this returns; the
    // unref below drops this function's own hold on that copy.
    GBytes* bytes = g_bytes_new(utf8.data(), utf8.size());
    JsValue value = JsValue::adopt(jsc_value_new_string_from_bytes(context, bytes));
    g_bytes_unref(bytes);
    return value;
}

std::string jsStringValue(JSCValue* value) {
    if (value == nullptr || !jsc_value_is_string(value)) {
        return {};
    }
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (bytes == nullptr) {
        return {};
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

JsValue jsProperty(JSCValue* object, const std::string& key) {
    return JsValue::adopt(jsc_value_object_get_property(object, key.c_str()));
}

bool jsHasProperty(JSCValue* object, const std::string& key) {
    return jsc_value_object_has_property(object, key.c_str()) != FALSE;
}

void jsCallIgnoringResult(JSCValue* function, std::initializer_list<JSCValue*> arguments) {
    if (function == nullptr || !jsc_value_is_function(function)) {
        return;
    }
    std::vector<JSCValue*> list(arguments);
    JSCValue* result = jsc_value_function_callv(function, static_cast<guint>(list.size()),
                                                list.empty() ? nullptr : list.data());
    if (result != nullptr) {
        g_object_unref(result);
    }
    // A callback that throws leaves its exception on the context; uncleared, it could be taken for
    // the failure of a later, unrelated call.
    JSCContext* context = jsc_value_get_context(function);
    jsc_context_clear_exception(context);
}

}  // namespace renderer
