#pragma once
// Where JSON reading records its problems: an ordered set of (path, message)
// pairs. A root is made by the caller; the reader makes a child per member,
// element and entry and a scope per vector and map, all on the stack. A
// context belongs to the thread reading and must not outlive its parent.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace reflection {

// One step of a path. Texts are viewed, not copied: they must outlive the
// context that uses them.
class PathElement {
public:
    // "." followed by the name.
    static PathElement member(std::string_view name) { return PathElement(Kind::Member, name, 0); }
    // "[" index "]".
    static PathElement index(std::size_t index) { return PathElement(Kind::Index, {}, index); }
    // "[" key "]".
    static PathElement key(std::string_view key) { return PathElement(Kind::Key, key, 0); }
    // Nothing: the scope of a vector or map.
    static PathElement none() { return PathElement(Kind::None, {}, 0); }
    // Whatever the function returns, asked only when a path is needed.
    static PathElement custom(std::function<std::string()> element);
    // The text as it is.
    static PathElement text(std::string element);

    void appendTo(std::string& path) const;

private:
    enum class Kind { None, Member, Index, Key, Custom, Text };
    PathElement(Kind kind, std::string_view text, std::size_t index)
        : kind_(kind), text_(text), index_(index) {}

    Kind kind_;
    std::string_view text_;
    std::size_t index_;
    std::function<std::string()> custom_;
    std::string owned_;
};

class ErrorContext {
public:
    using Error = std::pair<std::string, std::string>;
    // Ordered by path, then message, byte by byte; a pair is held once.
    using Errors = std::set<Error>;
    using PathFunction = std::function<std::string()>;

    struct Scope {};
    static constexpr Scope scope{};

    // A root whose path is empty.
    ErrorContext();
    // A root: the function's result, taken now, prefixes every path.
    explicit ErrorContext(const PathFunction& rootPath);
    explicit ErrorContext(std::string rootPath);
    // A child: records into the collection its parent records into.
    ErrorContext(ErrorContext& parent, PathElement element);
    ErrorContext(ErrorContext& parent, std::string element)
        : ErrorContext(parent, PathElement::text(std::move(element))) {}
    // A scope: records into its own collection until mergeIntoParent.
    ErrorContext(ErrorContext& parent, PathElement element, Scope);
    ErrorContext(Scope, ErrorContext& parent, std::string element)
        : ErrorContext(parent, PathElement::text(std::move(element)), Scope{}) {}

    ErrorContext(const ErrorContext&) = delete;
    ErrorContext& operator=(const ErrorContext&) = delete;

    void error(std::string_view message);
    const Errors& errors() const { return *errors_; }
    // Whether the collection this context records into holds any pair; for a
    // child that is its parent's, so errors recorded elsewhere count too.
    bool hasErrors() const { return !errors_->empty(); }
    // The parent's path followed by this context's element, built on first use.
    const std::string& path();
    // Adds a scope's pairs to the collection its parent records into.
    void mergeIntoParent();

private:
    bool built_ = false;
    std::string path_;
    PathElement element_ = PathElement::none();
    ErrorContext* parent_ = nullptr;
    Errors* errors_ = nullptr;
    Errors own_;
};

}  // namespace reflection
