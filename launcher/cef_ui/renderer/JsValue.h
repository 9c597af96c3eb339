#pragma once
// A counted reference to a script value or context of JavaScriptCore's GLib
// API. Copies share the object; the last one releases it. Used on the web
// process's main thread only, like the values themselves.

#include <jsc/jsc.h>

#include <string>
#include <utility>

namespace renderer {

template <typename T>
class JsRef {
public:
    JsRef() = default;
    // Takes over a reference the caller owns (what the API's constructors
    // and getters answer).
    static JsRef adopt(T* object) {
        JsRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own.
    static JsRef share(T* object) {
        if (object != nullptr) {
            g_object_ref(object);
        }
        return adopt(object);
    }
    JsRef(const JsRef& other) : object_(other.object_) {
        if (object_ != nullptr) {
            g_object_ref(object_);
        }
    }
    JsRef(JsRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    JsRef& operator=(JsRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~JsRef() {
        if (object_ != nullptr) {
            g_object_unref(object_);
        }
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

using JsValue = JsRef<JSCValue>;
using JsContext = JsRef<JSCContext>;

// Small helpers over the API's calls (main thread).
JsValue jsString(JSCContext* context, const std::string& utf8);
// The value as UTF-8 text; empty when it is not a string.
std::string jsStringValue(JSCValue* value);
JsValue jsProperty(JSCValue* object, const std::string& key);
bool jsHasProperty(JSCValue* object, const std::string& key);
// Calls the function with the arguments; the answer (or exception) is
// dropped and the context's exception cleared.
void jsCallIgnoringResult(JSCValue* function, std::initializer_list<JSCValue*> arguments);

}  // namespace renderer
