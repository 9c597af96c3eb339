/*
 * Keeps interface methods under their names for lookup by the caller. Both registration calls
 * build an entry with just one function slot filled and pass it through insert(), the one place
 * where entries are checked.
 */
#include "launcher/core/controller/MethodTable.h"

#include <stdexcept>
#include <utility>

namespace controller {

void MethodTable::addMethod(const char* name, const reflection::TypeInfo& resultType,
                            const reflection::TypeInfo& parameterType, SyncFunction function) {
    insert(Entry{name, &resultType, &parameterType, std::move(function), {}});
}

void MethodTable::addAsyncMethod(const char* name, const reflection::TypeInfo& resultType,
                                 const reflection::TypeInfo& parameterType,
                                 AsyncFunction function) {
    insert(Entry{name, &resultType, &parameterType, {}, std::move(function)});
}

const MethodTable::Entry* MethodTable::find(std::string_view name) const {
    auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : &found->second;
}

void MethodTable::insert(Entry entry) {
    if (entry.name == nullptr || (!entry.syncFunction && !entry.asyncFunction)) {
        throw std::logic_error("A method needs a name and a function");
    }
    // Taken before the move below: the view refers to the caller's text, not to the entry, so it
    // stays usable as map key and in the error message for as long as that text lives.
    std::string_view key(entry.name);
    if (!entries_.emplace(key, std::move(entry)).second) {
        throw std::logic_error("Method registered twice: " + std::string(key));
    }
}

}  // namespace controller
