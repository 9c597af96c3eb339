#pragma once
// The answer of an interface operation whose service this build does not have
// yet: a failure that names the method, never a success.

#include "common/src/utils/logging/Log.h"
#include "launcher/core/controller/MethodBinding.h"
#include "launcher/core/controller/MethodResult.h"

#include <future>
#include <string>
#include <string_view>

namespace controller {

inline std::string unbuiltOperationText(std::string_view method) {
    return std::string(method) + " is not available in this build";
}

template <typename R>
MethodResult<R> unbuiltOperation(std::string_view method) {
    LOG_WARNING(messaging) << unbuiltOperationText(method);
    return MethodResult<R>::failure(unbuiltOperationText(method));
}

template <typename R>
std::future<MethodResult<R>> unbuiltAsyncOperation(std::string_view method) {
    return readyResult(unbuiltOperation<R>(method));
}

}  // namespace controller
