#pragma once
// Native values into script values. cefValueToV8 builds new values from a
// message value tree (file content, game log lines); toV8 writes a
// reflected record into values that already exist, changing only what
// differs, so pages may keep references to the model objects across
// updates. 64-bit integers become numbers (exact up to 2^53).
//
// Threads: the web process's main thread, with the values' context.

#include <functional>

#include "common/src/reflection/TypeInfo.h"
#include "launcher/cef_ui/messages/CefValues.h"
#include "launcher/cef_ui/renderer/JsValue.h"

namespace renderer {

// Where a converted value goes.
struct V8Target {
    std::function<bool()> exists;
    std::function<JsValue()> get;
    std::function<void(const JsValue&)> set;
    std::function<void()> remove;

    // Over a slot of the caller's: always there; remove does nothing.
    static V8Target held(JsValue& slot);
    static V8Target property(const JsValue& object, std::string key);
    static V8Target element(const JsValue& array, unsigned index);
};

// Dictionaries become objects with read-only properties, binary values
// Base64 text; an unsupported type is null (and a warning line).
JsValue cefValueToV8(JSCContext* context, const CefValue& value);

void toV8(JSCContext* context, V8Target& target, const void* value,
          const reflection::TypeInfo& type);

// The slot holds the model's object (or nothing: one is made).
template <typename T>
void toV8(JSCContext* context, JsValue& slot, const T& value);

}  // namespace renderer

#include "common/src/reflection/Registration.h"

template <typename T>
void renderer::toV8(JSCContext* context, JsValue& slot, const T& value) {
    V8Target target = V8Target::held(slot);
    toV8(context, target, &value, reflection::typeInfo<T>());
}
