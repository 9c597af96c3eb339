/*
 * Turns argument lists into GVariant trees and back by mutual recursion: encodeArguments and
 * encodeDictionary call encodeValue for each element, which calls them again for nested
 * containers, and decoding mirrors this. Encoded nodes are floating and a builder takes over each
 * child added to it, so only the outermost value is left for the caller to own. Decoding chooses
 * by the exact GVariant type, and one unknown type at any depth travels up as nullopt through
 * every level.
 */
#include "launcher/cef_ui/messages/ProcessMessageCodec.h"

namespace cef_layer {
namespace {

// Declared ahead because encodeValue and encodeDictionary call each other.
GVariant* encodeDictionary(const CefDictionaryValue& dictionary);

GVariant* encodeValue(const CefValue& value) {
    switch (value.GetType()) {
        case VTYPE_BOOL:
            return g_variant_new_boolean(value.GetBool());
        case VTYPE_INT:
            return g_variant_new_int32(value.GetInt());
        case VTYPE_DOUBLE:
            return g_variant_new_double(value.GetDouble());
        case VTYPE_STRING: {
            std::string text = value.GetString();
            // GVariant strings must be valid UTF-8; invalid bytes become U+FFFD.
            gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
            // g_variant_new_string copies the text, so the repaired buffer can be freed right
            // after.
            GVariant* encoded = g_variant_new_string(valid);
            g_free(valid);
            return encoded;
        }
        case VTYPE_BINARY: {
            auto bytes = value.GetBinary();
            // The bytes are copied into the GVariant, so the local vector may go away. The last
            // argument is the size of one element.
            return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
        }
        case VTYPE_LIST:
            // GetList cannot return null here, as the type was just matched. The copy it returns
            // lives until the encoding call is done.
            return encodeArguments(*value.GetList());
        case VTYPE_DICTIONARY:
            return encodeDictionary(*value.GetDictionary());
        case VTYPE_NULL:
        case VTYPE_INVALID:
            break;
    }
    // Null and never-set values share one encoding, so a VTYPE_INVALID element arrives as
    // VTYPE_NULL.
    return g_variant_new_maybe(G_VARIANT_TYPE_VARIANT, nullptr);
}

GVariant* encodeDictionary(const CefDictionaryValue& dictionary) {
    GVariantBuilder builder;
    // Naming the full type lets an empty dictionary be closed too, as there is no child to infer
    // the type from.
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (const auto& key : dictionary.GetKeys()) {
        g_variant_builder_add(&builder, "{sv}", key.c_str(), encodeValue(dictionary.GetValue(key)));
    }
    return g_variant_builder_end(&builder);
}

std::optional<CefDictionaryValue> decodeDictionary(GVariant* dictionary);

std::optional<CefValue> decodeValue(GVariant* item) {
    CefValue value;
    const GVariantType* type = g_variant_get_type(item);
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)) {
        value.SetBool(g_variant_get_boolean(item));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32)) {
        value.SetInt(g_variant_get_int32(item));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE)) {
        value.SetDouble(g_variant_get_double(item));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
        gsize length = 0;
        const gchar* text = g_variant_get_string(item, &length);
        // The text belongs to item, which the caller releases after decoding, so it is copied
        // here.
        value.SetString(std::string(text, length));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE_BYTESTRING)) {
        // An empty array gives length 0 and so an empty Binary.
        gsize length = 0;
        auto* bytes =
            static_cast<const unsigned char*>(g_variant_get_fixed_array(item, &length, 1));
        value.SetBinary(CefValue::Binary(bytes, bytes + length));
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE("av"))) {
        auto list = decodeArguments(item);
        if (!list) {
            return std::nullopt;
        }
        value.SetList(*list);
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE("a{sv}"))) {
        auto dictionary = decodeDictionary(item);
        if (!dictionary) {
            return std::nullopt;
        }
        value.SetDictionary(*dictionary);
    } else if (g_variant_type_equal(type, G_VARIANT_TYPE("mv"))) {
        value.SetNull();
    } else {
        return std::nullopt;
    }
    return value;
}

std::optional<CefDictionaryValue> decodeDictionary(GVariant* dictionary) {
    CefDictionaryValue result;
    GVariantIter iter;
    g_variant_iter_init(&iter, dictionary);
    const gchar* key = nullptr;
    GVariant* item = nullptr;
    // The & borrows the key, which must not be freed, while v hands out a new reference to the
    // unboxed value that has to be released.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &item)) {
        auto value = decodeValue(item);
        std::string name(key);
        // Released before the check, so that the early return does not leak it.
        g_variant_unref(item);
        if (!value) {
            return std::nullopt;
        }
        // If a key is repeated, the last value wins.
        result.SetValue(name, *value);
    }
    return result;
}

}  // namespace

GVariant* encodeArguments(const CefListValue& arguments) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
    for (std::size_t i = 0; i < arguments.GetSize(); ++i) {
        // The v format boxes the child in a variant, which is what lets elements of different
        // types share one array.
        g_variant_builder_add(&builder, "v", encodeValue(arguments.GetValue(i)));
    }
    return g_variant_builder_end(&builder);
}

std::optional<CefListValue> decodeArguments(GVariant* parameters) {
    CefListValue list;
    if (parameters == nullptr) {
        return list;
    }
    // Checked before iterating, because reading with the v format requires children that are
    // variants.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("av"))) {
        return std::nullopt;
    }
    GVariantIter iter;
    g_variant_iter_init(&iter, parameters);
    GVariant* item = nullptr;
    std::size_t index = 0;
    while (g_variant_iter_next(&iter, "v", &item)) {
        auto value = decodeValue(item);
        g_variant_unref(item);
        if (!value) {
            return std::nullopt;
        }
        list.SetValue(index++, *value);
    }
    return list;
}

}  // namespace cef_layer
