#pragma once
// The controller's interface methods by name: each entry knows its parameter
// and result record types and runs either synchronously (fills the result
// record before it returns) or asynchronously (returns a future of the
// type-erased result).
//
// Threads: filled once on the constructing thread, then only read; lookups and
// calls need no lock. The table owns its entries for its own lifetime.

#include "common/src/reflection/StructPtr.h"
#include "common/src/reflection/TypeInfo.h"
#include "launcher/core/controller/MethodResult.h"

#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace controller {

class MethodTable {
public:
    using SyncFunction =
        std::function<void(const reflection::ReflectedStruct* parameters,
                           reflection::ReflectedStruct* result, std::optional<std::string>& error)>;
    using AsyncFunction = std::function<std::future<MethodResult<reflection::StructPtr>>(
        const reflection::ReflectedStruct* parameters)>;

    struct Entry {
        const char* name = nullptr;
        const reflection::TypeInfo* resultType = &reflection::emptyStructInfo;
        const reflection::TypeInfo* parameterType = &reflection::emptyStructInfo;
        SyncFunction syncFunction;
        AsyncFunction asyncFunction;

        bool hasParams() const { return parameterType != &reflection::emptyStructInfo; }
        bool hasResult() const { return resultType != &reflection::emptyStructInfo; }
        bool isAsync() const { return static_cast<bool>(asyncFunction); }
    };

    using Entries = std::map<std::string_view, Entry>;

    // The name must be a static text; a name already in the table is a
    // programming fault and throws std::logic_error.
    void addMethod(const char* name, const reflection::TypeInfo& resultType,
                   const reflection::TypeInfo& parameterType, SyncFunction function);
    void addAsyncMethod(const char* name, const reflection::TypeInfo& resultType,
                        const reflection::TypeInfo& parameterType, AsyncFunction function);

    // The entry, or null when the table has no such method.
    const Entry* find(std::string_view name) const;

    std::size_t size() const { return entries_.size(); }
    Entries::const_iterator begin() const { return entries_.begin(); }
    Entries::const_iterator end() const { return entries_.end(); }

private:
    void insert(Entry entry);

    Entries entries_;
};

}  // namespace controller
