/*
 * Gives each test its own JavaScriptCore context and turns whatever a script evaluates to, or
 * throws, into a string. Globals set by one run() are still there for the next in the same test. A
 * thrown error is cleared once reported, so it does not show up again in a later run().
 */
#pragma once
// A standalone script context for the renderer's tests, and evaluation that
// answers the result as text (or "throws: <message>").

#include <gtest/gtest.h>

#include <string>

#include "launcher/cef_ui/renderer/JsValue.h"

namespace renderer_test {

class ScriptTest : public ::testing::Test {
protected:
    using JsValue = renderer::JsValue;

    std::string run(const std::string& script) {
        JsValue value = JsValue::adopt(jsc_context_evaluate(context.get(), script.c_str(),
                                                            static_cast<gssize>(script.size())));
        if (JSCException* exception = jsc_context_get_exception(context.get())) {
            std::string text = std::string("throws: ") + jsc_exception_get_message(exception);
            jsc_context_clear_exception(context.get());
            return text;
        }
        // Only undefined, or no value at all, is caught here; null goes on to the conversion below
        // and reads "null".
        if (!value || jsc_value_is_undefined(value.get())) {
            return "undefined";
        }
        gchar* text = jsc_value_to_string(value.get());
        std::string result = text != nullptr ? text : "";
        // The text is allocated by the library and owned by the caller, so it is copied first and
        // then freed.
        g_free(text);
        return result;
    }
    JsValue global() { return JsValue::adopt(jsc_context_get_global_object(context.get())); }

    renderer::JsContext context = renderer::JsContext::adopt(jsc_context_new());
};

}  // namespace renderer_test
