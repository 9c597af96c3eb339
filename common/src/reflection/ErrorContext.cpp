/*
 * Builds the path of a problem only when one is reported and files the problem in a set that
 * several contexts can share. error() asks path() for the text, which climbs parent_ to the root
 * and appends one element per level, then adds the entry to the set errors_ points at. A plain
 * child borrows its parent's set, while a root or a scope starts with own_; mergeIntoParent()
 * copies a scope's entries upward.
 */
#include "common/src/reflection/ErrorContext.h"

namespace reflection {

PathElement PathElement::custom(std::function<std::string()> element) {
    PathElement result(Kind::Custom, {}, 0);
    result.custom_ = std::move(element);
    return result;
}

PathElement PathElement::text(std::string element) {
    PathElement result(Kind::Text, {}, 0);
    result.owned_ = std::move(element);
    return result;
}

void PathElement::appendTo(std::string& path) const {
    switch (kind_) {
        case Kind::None:
            break;
        case Kind::Member:
            path += '.';
            path += text_;
            break;
        case Kind::Index:
            path += '[';
            path += std::to_string(index_);
            path += ']';
            break;
        case Kind::Key:
            path += '[';
            path += text_;
            path += ']';
            break;
        case Kind::Text:
            path += owned_;
            break;
        case Kind::Custom:
            if (custom_) {
                path += custom_();
            }
            break;
    }
}

ErrorContext::ErrorContext() : built_(true), errors_(&own_) {}

ErrorContext::ErrorContext(const PathFunction& rootPath) : built_(true), errors_(&own_) {
    if (rootPath) {
        path_ = rootPath();
    }
}

ErrorContext::ErrorContext(std::string rootPath)
    : built_(true), path_(std::move(rootPath)), errors_(&own_) {}

ErrorContext::ErrorContext(ErrorContext& parent, PathElement element)
    : element_(std::move(element)), parent_(&parent), errors_(parent.errors_) {}

// Pointing errors_ at own_ means hasErrors() starts out false here even when the parent's set
// already holds errors.
ErrorContext::ErrorContext(ErrorContext& parent, PathElement element, Scope)
    : element_(std::move(element)), parent_(&parent), errors_(&own_) {}

std::string_view errorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Other:
            return "other";
        case ErrorKind::UnknownKey:
            return "unknown key";
        case ErrorKind::WrongType:
            return "wrong type";
        case ErrorKind::OutOfRange:
            return "out of range";
        case ErrorKind::InvalidValue:
            return "invalid value";
        case ErrorKind::InvalidKey:
            return "invalid key";
        case ErrorKind::DuplicateField:
            return "duplicate field";
        case ErrorKind::Syntax:
            return "syntax";
        case ErrorKind::InvalidUtf8:
            return "invalid UTF-8";
    }
    // Reached only by a value that matches no enumerator.
    return "other";
}

void ErrorContext::error(ErrorKind kind, std::string_view message) {
    errors_->emplace(path(), std::string(message), kind);
}

bool ErrorContext::hasErrorsOtherThan(const Errors& errors, ErrorKind kind) {
    for (const Error& error : errors) {
        if (error.kind != kind) {
            return true;
        }
    }
    return false;
}

// With root "cfg", member "a" and index 2, the innermost call first obtains "cfg.a" from its
// parent and then appends "[2]", giving "cfg.a[2]". Each level keeps its text once built_ is set,
// so later calls neither climb again nor ask a custom element a second time.
const std::string& ErrorContext::path() {
    if (!built_) {
        if (parent_ != nullptr) {
            path_ = parent_->path();
        }
        element_.appendTo(path_);
        built_ = true;
    }
    return path_;
}

void ErrorContext::mergeIntoParent() {
    // A root has no parent and a plain child already records into its parent's set, so both do
    // nothing here. own_ is copied, not emptied; a second call offers the same pairs again and the
    // set ignores them.
    if (parent_ != nullptr && errors_ == &own_) {
        parent_->errors_->insert(own_.begin(), own_.end());
    }
}

}  // namespace reflection
