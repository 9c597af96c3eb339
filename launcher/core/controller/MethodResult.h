#pragma once
// The outcome of one interface operation: an error text for the page, or a
// value. Exactly one of the two is present (for MethodResult<void>: the error
// or nothing). A plain value; moved from the operation to the caller on any
// thread.
//
//   return MethodResult<BoolResult>::success(result);
//   return MethodResult<void>::failure("No skin manager");

#include <optional>
#include <string>
#include <utility>

namespace controller {

template <typename T = void>
class MethodResult {
public:
    static MethodResult failure(std::string error) {
        MethodResult result;
        result.error_ = std::move(error);
        return result;
    }
    static MethodResult success(T value) {
        MethodResult result;
        result.value_.emplace(std::move(value));
        return result;
    }

    bool failed() const { return error_.has_value(); }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<T>& value() const { return value_; }
    std::optional<T>& value() { return value_; }

private:
    MethodResult() = default;

    std::optional<std::string> error_;
    std::optional<T> value_;
};

template <>
class MethodResult<void> {
public:
    static MethodResult failure(std::string error) {
        MethodResult result;
        result.error_ = std::move(error);
        return result;
    }
    static MethodResult success() { return MethodResult(); }

    bool failed() const { return error_.has_value(); }
    const std::optional<std::string>& error() const { return error_; }

private:
    MethodResult() = default;

    std::optional<std::string> error_;
};

}  // namespace controller
