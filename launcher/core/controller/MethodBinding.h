#pragma once
// Binds an operation (a member function of the object that owns the table)
// into a MethodTable, with the adapter that turns its typed result into the
// table's type-erased convention. The operation's shape decides the entry:
//
//   MethodResult<R> op(const P&)                   synchronous, parameters P
//   MethodResult<R> op()                           synchronous, no parameters
//   std::future<MethodResult<R>> op(const P&)      asynchronous
//   std::future<MethodResult<R>> op()              asynchronous
//
// R = void means no result record. An asynchronous entry converts the
// operation's future on a task of the given runner and never waits on the
// calling thread. Neither adapter catches an operation's exception: it reaches
// the caller (synchronous) or the converted future (asynchronous).
//
// The table's entries keep references to the owner and the runner: both must
// outlive the table's use.

#include "common/src/reflection/Reflection.h"
#include "launcher/core/controller/MethodResult.h"
#include "launcher/core/controller/MethodTable.h"
#include "launcher/core/controller/TaskRunner.h"

#include <future>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace controller {

namespace binding {

template <typename T>
struct ResultShape;
template <typename R>
struct ResultShape<MethodResult<R>> {
    using Record = R;
    static constexpr bool async = false;
};
template <typename R>
struct ResultShape<std::future<MethodResult<R>>> {
    using Record = R;
    static constexpr bool async = true;
};

template <typename Operation>
struct OperationShape;
template <typename Owner, typename Return, typename P>
struct OperationShape<Return (Owner::*)(const P&)> {
    using Params = P;
    using Result = ResultShape<Return>;
};
template <typename Owner, typename Return>
struct OperationShape<Return (Owner::*)()> {
    using Params = void;
    using Result = ResultShape<Return>;
};

// The record's descriptor, registering it first; the empty descriptor for none.
template <typename T>
const reflection::TypeInfo& recordType() {
    if constexpr (std::is_void_v<T>) {
        return reflection::emptyStructInfo;
    } else {
        T registered{};  // constructing one value runs the record's registration
        (void)registered;
        return reflection::typeInfo<T>();
    }
}

template <typename P, typename Owner, typename Operation>
auto invoke(Owner& owner, Operation operation, const reflection::ReflectedStruct* parameters) {
    if constexpr (std::is_void_v<P>) {
        (void)parameters;
        return (owner.*operation)();
    } else {
        if (parameters == nullptr) {
            throw std::invalid_argument("A method with parameters was called without them");
        }
        return (owner.*operation)(*static_cast<const P*>(parameters));
    }
}

template <typename R>
MethodResult<reflection::StructPtr> toStructResult(MethodResult<R> result,
                                                   const reflection::TypeInfo& resultType) {
    if (result.failed()) {
        return MethodResult<reflection::StructPtr>::failure(*result.error());
    }
    if constexpr (std::is_void_v<R>) {
        (void)resultType;
        return MethodResult<reflection::StructPtr>::success(reflection::StructPtr());
    } else {
        reflection::StructPtr record(resultType);
        *record.template as<R>() = std::move(*result.value());
        return MethodResult<reflection::StructPtr>::success(std::move(record));
    }
}

inline std::future<MethodResult<reflection::StructPtr>> readyFailure(std::string error) {
    std::promise<MethodResult<reflection::StructPtr>> promise;
    promise.set_value(MethodResult<reflection::StructPtr>::failure(std::move(error)));
    return promise.get_future();
}

}  // namespace binding

// A future that already holds the result.
template <typename R>
std::future<MethodResult<R>> readyResult(MethodResult<R> result) {
    std::promise<MethodResult<R>> promise;
    promise.set_value(std::move(result));
    return promise.get_future();
}

template <typename Owner, typename Operation>
void bindMethod(MethodTable& table, const char* name, Owner& owner, Operation operation,
                TaskRunner& tasks) {
    using Shape = binding::OperationShape<Operation>;
    using P = typename Shape::Params;
    using R = typename Shape::Result::Record;
    const reflection::TypeInfo& parameterType = binding::recordType<P>();
    const reflection::TypeInfo& resultType = binding::recordType<R>();

    if constexpr (!Shape::Result::async) {
        table.addMethod(name, resultType, parameterType,
                        [&owner, operation](const reflection::ReflectedStruct* parameters,
                                            reflection::ReflectedStruct* result,
                                            std::optional<std::string>& error) {
                            MethodResult<R> outcome =
                                binding::invoke<P>(owner, operation, parameters);
                            if (outcome.failed()) {
                                error = *outcome.error();
                                return;
                            }
                            if constexpr (!std::is_void_v<R>) {
                                if (result == nullptr) {
                                    throw std::invalid_argument(
                                        "A method with a result was called without a record");
                                }
                                *static_cast<R*>(result) = std::move(*outcome.value());
                            }
                        });
    } else {
        table.addAsyncMethod(
            name, resultType, parameterType,
            [&owner, operation, &tasks, &resultType](const reflection::ReflectedStruct* parameters)
                -> std::future<MethodResult<reflection::StructPtr>> {
                if (!tasks.accepting()) {
                    return binding::readyFailure(TaskRunnerClosed().what());
                }
                std::future<MethodResult<R>> pending =
                    binding::invoke<P>(owner, operation, parameters);
                return tasks.run(
                    [pending = std::move(pending), &resultType](std::stop_token stop) mutable {
                        if (!TaskRunner::waitReadyOrStopped(pending, stop)) {
                            return MethodResult<reflection::StructPtr>::failure(
                                TaskRunnerClosed().what());
                        }
                        return binding::toStructResult<R>(pending.get(), resultType);
                    });
            });
    }
}

}  // namespace controller
