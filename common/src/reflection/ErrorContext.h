#pragma once
// Where JSON reading records its problems: an ordered set of (JSON path,
// message) pairs. A root is made by the caller; the reader makes a child per
// member, element and entry and a scope per vector and map. Contexts live on
// the reading thread's stack; a context must not outlive its parent.

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace reflection {

class ErrorContext {
public:
    using Error = std::pair<std::string, std::string>;
    using Errors = std::set<Error>;
    struct Scope {};

    // A root: every path starts with what the function gives (a file path, a
    // request address, a document name).
    explicit ErrorContext(const std::function<std::string()>& documentName)
        : built_(true), path_(documentName ? documentName() : std::string()), errors_(&own_) {}
    // A child records into its parent's collection.
    ErrorContext(ErrorContext& parent, std::string element)
        : element_(std::move(element)), parent_(&parent), errors_(parent.errors_) {}
    // A scope collects on its own until mergeIntoParent.
    ErrorContext(Scope, ErrorContext& parent, std::string element)
        : element_(std::move(element)), parent_(&parent), errors_(&own_) {}
    ErrorContext(const ErrorContext&) = delete;
    ErrorContext& operator=(const ErrorContext&) = delete;

    void error(const std::string& message) { errors_->emplace(path(), message); }
    bool hasErrors() const { return !errors_->empty(); }
    const Errors& errors() const { return *errors_; }

    // Built on first need, so a read without problems makes no path text.
    const std::string& path() {
        if (!built_) {
            path_ = parent_ ? parent_->path() + element_ : element_;
            built_ = true;
        }
        return path_;
    }

    void mergeIntoParent() {
        if (parent_ && errors_ == &own_) {
            parent_->errors_->insert(own_.begin(), own_.end());
        }
    }

private:
    bool built_ = false;
    std::string path_;
    std::string element_;
    ErrorContext* parent_ = nullptr;
    Errors own_;
    Errors* errors_;
};

}  // namespace reflection
