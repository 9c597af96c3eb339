/*
 * Converts native values by two recursions. One turns a message value tree into fresh script
 * values; the other walks a reflected type next to the native memory and writes through a
 * V8Target, which hides whether the destination is a slot, a property or an array element. In that
 * second path leaves are compared before they are written, and containers are put in place first,
 * then filled, then cleared of leftover keys. The two paths share only the helpers that make
 * strings and arrays.
 */
#include "launcher/cef_ui/renderer/V8Conversion.h"

#include <cmath>
#include <set>
#include <string>

#include "common/src/reflection/EnumTypeInfo.h"
#include "common/src/reflection/PrimitiveDispatch.h"
#include "common/src/reflection/StructTypeInfo.h"
#include "common/src/utils/encoding/Base64.h"
#include "common/src/utils/logging/Log.h"

namespace renderer {
namespace {

// Sets the target unless it already holds a value that `same` accepts.
void compareAndSet(V8Target& target, const std::function<bool(JSCValue*)>& same,
                   const std::function<JsValue()>& make) {
    // Existence alone is not enough: a held slot claims to exist even while it is empty, so the
    // value is checked for null before `same` sees it. With 5 in place, writing 5 sets nothing,
    // while writing 6 replaces it.
    if (target.exists()) {
        JsValue current = target.get();
        if (current && same(current.get())) {
            return;
        }
    }
    target.set(make());
}

void writeNumber(JSCContext* context, V8Target& target, double number) {
    compareAndSet(
        target,
        [number](JSCValue* v) {
            // The type is tested first, so the text "5" does not pass for the number 5 and is
            // replaced. NaN equals nothing, itself included, so a NaN is written again on each
            // update.
            return jsc_value_is_number(v) && jsc_value_to_double(v) == number;
        },
        [context, number] { return JsValue::adopt(jsc_value_new_number(context, number)); });
}

void writeString(JSCContext* context, V8Target& target, const std::string& text) {
    compareAndSet(
        target, [&text](JSCValue* v) { return jsc_value_is_string(v) && jsStringValue(v) == text; },
        [context, &text] { return jsString(context, text); });
}

void writePrimitive(JSCContext* context, V8Target& target, const void* value,
                    const reflection::TypeInfo& type) {
    // The visitor calls the lambda with a tag for the concrete type, and that type decides how the
    // untyped pointer is read; a `type` that does not match the memory would misread it.
    reflection::detail::visitPrimitive(type, [&](auto identity) {
        using T = typename decltype(identity)::type;
        const T& v = *static_cast<const T*>(value);
        // Booleans need a branch of their own, as the last one would turn true into the number 1.
        if constexpr (std::is_same_v<T, bool>) {
            compareAndSet(
                target,
                [v](JSCValue* current) {
                    return jsc_value_is_boolean(current) &&
                           (jsc_value_to_boolean(current) != 0) == v;
                },
                [context, v] { return JsValue::adopt(jsc_value_new_boolean(context, v)); });
        } else if constexpr (std::is_same_v<T, std::string>) {
            writeString(context, target, v);
        } else {
            // The comparison uses the number after this rounding, so a large integer stays stable:
            // 9007199254740993 is written as 9007199254740992, and the next update with the same
            // value finds it equal and sets nothing.
            writeNumber(context, target, static_cast<double>(v));
        }
    });
}

JsValue objectIn(JSCContext* context, V8Target& target) {
    if (target.exists()) {
        JsValue current = target.get();
        // Arrays and functions count as objects in JavaScript too, so both are ruled out by name;
        // a struct or map must not be written into either.
        if (current && jsc_value_is_object(current.get()) && !jsc_value_is_array(current.get()) &&
            !jsc_value_is_function(current.get())) {
            return current;
        }
    }
    JsValue object = JsValue::adopt(jsc_value_new_object(context, nullptr, nullptr));
    // The new object is attached while still empty. Target and caller then share one object, so
    // the properties written afterwards show up in the target without another set.
    target.set(object);
    return object;
}

unsigned arrayLength(JSCValue* array) {
    JsValue length = jsProperty(array, "length");
    return length && jsc_value_is_number(length.get())
               ? static_cast<unsigned>(jsc_value_to_double(length.get()))
               : 0;
}

JsValue newArray(JSCContext* context, std::size_t length) {
    // Setting the length on an empty array gives holes, not values: with length 3, indexes 0 to 2
    // do not exist until something is written to them.
    JsValue array = JsValue::adopt(jsc_value_new_array(context, G_TYPE_NONE));
    JsValue size = JsValue::adopt(jsc_value_new_number(context, static_cast<double>(length)));
    jsc_value_object_set_property(array.get(), "length", size.get());
    return array;
}

// Deletes the object's own enumerable properties that were not written.
void removeOthers(const JsValue& object, const std::set<std::string>& written) {
    // The names come as a list of their own, so deleting while looping is fine, and it must be
    // freed with g_strfreev. With a and b on the object and only a written, b is deleted.
    gchar** names = jsc_value_object_enumerate_properties(object.get());
    if (names == nullptr) {
        return;
    }
    for (gchar** name = names; *name != nullptr; ++name) {
        if (written.count(*name) == 0) {
            jsc_value_object_delete_property(object.get(), *name);
        }
    }
    g_strfreev(names);
}

}  // namespace

V8Target V8Target::held(JsValue& slot) {
    // The functions keep the slot's address, not a copy, so the slot must outlive the target.
    JsValue* where = &slot;
    return {[] { return true; }, [where] { return *where; },
            [where](const JsValue& value) { *where = value; }, [] {}};
}

V8Target V8Target::property(const JsValue& object, std::string key) {
    // Each function captures its own counted reference, which keeps the object alive for as long
    // as the target exists.
    return {[object, key] { return jsHasProperty(object.get(), key); },
            [object, key] { return jsProperty(object.get(), key); },
            [object, key](const JsValue& value) {
                jsc_value_object_set_property(object.get(), key.c_str(), value.get());
            },
            [object, key] { jsc_value_object_delete_property(object.get(), key.c_str()); }};
}

V8Target V8Target::element(const JsValue& array, unsigned index) {
    // The calls for testing and deleting take a property name, so the index is also kept as text;
    // reading and writing use the number.
    std::string key = std::to_string(index);
    return {[array, key] { return jsHasProperty(array.get(), key); },
            [array, index] {
                return JsValue::adopt(jsc_value_object_get_property_at_index(array.get(), index));
            },
            [array, index](const JsValue& value) {
                jsc_value_object_set_property_at_index(array.get(), index, value.get());
            },
            [array, key] { jsc_value_object_delete_property(array.get(), key.c_str()); }};
}

JsValue cefValueToV8(JSCContext* context, const CefValue& value) {
    switch (value.GetType()) {
        case VTYPE_NULL:
            return JsValue::adopt(jsc_value_new_null(context));
        case VTYPE_BOOL:
            return JsValue::adopt(jsc_value_new_boolean(context, value.GetBool()));
        case VTYPE_INT:
            return JsValue::adopt(jsc_value_new_number(context, value.GetInt()));
        case VTYPE_DOUBLE:
            return JsValue::adopt(jsc_value_new_number(context, value.GetDouble()));
        case VTYPE_STRING:
            return jsString(context, value.GetString());
        case VTYPE_BINARY: {
            // Script text cannot carry raw bytes unchanged, hence the encoding: the three bytes 4D
            // 61 6E become "TWFu".
            auto bytes = value.GetBinary();
            return jsString(context,
                            encoding::encodeBase64(std::string_view(
                                reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        }
        case VTYPE_DICTIONARY: {
            auto dictionary = value.GetDictionary();
            JsValue object = JsValue::adopt(jsc_value_new_object(context, nullptr, nullptr));
            // Nested items are finished before they are attached. Configurable means a property
            // can still be deleted or redefined, even though plain assignment has no effect.
            for (const auto& key : dictionary->GetKeys()) {
                JsValue item = cefValueToV8(context, dictionary->GetValue(key));
                // Read-only: the page cannot assign it.
                jsc_value_object_define_property_data(
                    object.get(), key.c_str(),
                    static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_ENUMERABLE |
                                                       JSC_VALUE_PROPERTY_CONFIGURABLE),
                    item.get());
            }
            return object;
        }
        case VTYPE_LIST: {
            auto list = value.GetList();
            JsValue array = newArray(context, list->GetSize());
            for (std::size_t i = 0; i < list->GetSize(); ++i) {
                JsValue item = cefValueToV8(context, list->GetValue(i));
                jsc_value_object_set_property_at_index(array.get(), static_cast<guint>(i),
                                                       item.get());
            }
            return array;
        }
        case VTYPE_INVALID:
            break;
    }
    LOG_WARNING(messaging) << "Attempted to convert unsupported type of CefValue to CefV8Value - "
                           << static_cast<int>(value.GetType());
    return JsValue::adopt(jsc_value_new_null(context));
}

void toV8(JSCContext* context, V8Target& target, const void* value,
          const reflection::TypeInfo& type) {
    using reflection::TypeKind;
    switch (type.kind) {
        case TypeKind::Primitive:
            writePrimitive(context, target, value, type);
            return;
        case TypeKind::Enum: {
            // The memory is read as 32 bits whatever the enum's declared type, so reflected enums
            // must have that size. Pages receive the name, not the number.
            auto number = *static_cast<const std::int32_t*>(value);
            writeString(context, target, std::string(type.enumInfo()->toString(number)));
            return;
        }
        case TypeKind::Optional: {
            const auto* optional = type.optionalInfo();
            if (optional->hasValue(value)) {
                toV8(context, target, optional->get(const_cast<void*>(value)),
                     *optional->valueType);
            } else if (target.exists()) {
                // The property disappears, so a page reads undefined rather than null. In an array
                // this leaves a hole and the length stays; in a held slot the old value remains,
                // as its remove does nothing.
                target.remove();
            }
            return;
        }
        case TypeKind::Struct: {
            JsValue object = objectIn(context, target);
            std::set<std::string> written;
            // The walk goes from the derived record to its bases, all writing into one object, so
            // a key present in both ends with the base's value. Offsets are added to the same
            // start address, so those of a base must count from there too.
            for (const auto* record = type.structInfo(); record != nullptr; record = record->base) {
                for (const auto& field : record->fields) {
                    written.insert(field.key);
                    V8Target property = V8Target::property(object, field.key);
                    toV8(context, property, static_cast<const char*>(value) + field.offset,
                         *field.type);
                }
            }
            removeOthers(object, written);
            return;
        }
        case TypeKind::Vector: {
            const auto* vector = type.vectorInfo();
            std::size_t size = vector->size(value);
            JsValue array;
            if (target.exists()) {
                JsValue current = target.get();
                if (current && jsc_value_is_array(current.get())) {
                    array = current;
                }
            }
            // An array is not resized in place: a new length is a new array.
            if (!array || arrayLength(array.get()) != size) {
                array = newArray(context, size);
                target.set(array);
            }
            for (std::size_t i = 0; i < size; ++i) {
                V8Target element = V8Target::element(array, static_cast<unsigned>(i));
                if (vector->getBit) {
                    // Packed bits have no address to pass on, so the bit is copied to a local that
                    // lives just long enough for the call below.
                    bool bit = vector->getBit(value, i);
                    toV8(context, element, &bit, reflection::typeInfo<bool>());
                } else {
                    toV8(context, element, vector->element(const_cast<void*>(value), i),
                         *vector->elementType);
                }
            }
            return;
        }
        case TypeKind::Map: {
            const auto* map = type.mapInfo();
            JsValue object = objectIn(context, target);
            std::set<std::string> written;
            for (const auto& key : map->keys(value)) {
                written.insert(key);
                V8Target property = V8Target::property(object, key);
                toV8(context, property, map->element(const_cast<void*>(value), key),
                     *map->valueType);
            }
            // Keys that have left the native map are dropped here; an empty map therefore empties
            // the object but keeps the object itself.
            removeOthers(object, written);
            return;
        }
    }
}

}  // namespace renderer
