/*
 * Turns the method table into nested list values and back, so that it can be handed to another
 * process. Both directions keep the order of methods and keys and must agree on the entry layout,
 * since decoding rejects the whole list at the first entry that differs.
 */
#include "launcher/cef_ui/bindings/InterfaceMethods.h"

namespace bridge {

CefListValue encodeInterfaceMethods(const InterfaceMethods& methods) {
    CefListValue list;
    for (std::size_t i = 0; i < methods.size(); ++i) {
        const InterfaceMethod& method = methods[i];
        CefListValue keys;
        for (std::size_t k = 0; k < method.parameterKeys.size(); ++k) {
            keys.SetString(k, method.parameterKeys[k]);
        }
        CefListValue entry;
        entry.SetString(0, method.name);
        entry.SetBool(1, method.hasParams);
        entry.SetList(2, keys);
        list.SetList(i, entry);
    }
    return list;
}

std::optional<InterfaceMethods> decodeInterfaceMethods(const CefListValue& list) {
    InterfaceMethods methods;
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        auto entry = list.GetList(i);
        // Size and types are checked before the values are read, so the reads below need no
        // checks. A fourth element is refused just like a missing one.
        if (!entry || entry->GetSize() != 3 || entry->GetType(0) != VTYPE_STRING ||
            entry->GetType(1) != VTYPE_BOOL || entry->GetType(2) != VTYPE_LIST) {
            return std::nullopt;
        }
        InterfaceMethod method;
        method.name = entry->GetString(0);
        method.hasParams = entry->GetBool(1);
        auto keys = entry->GetList(2);
        for (std::size_t k = 0; k < keys->GetSize(); ++k) {
            if (keys->GetType(k) != VTYPE_STRING) {
                return std::nullopt;
            }
            method.parameterKeys.push_back(keys->GetString(k));
        }
        methods.push_back(std::move(method));
    }
    // An empty list yields an empty table, which is not the same as none.
    return methods;
}

}  // namespace bridge
