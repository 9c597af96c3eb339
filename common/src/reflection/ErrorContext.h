#pragma once
// Where JSON reading records its problems: an ordered set of (path, message)
// pairs, each with the kind of problem beside it so that callers decide by
// kind, never by the message text. A root is made by the caller; the reader makes a child per
// member, element and entry and a scope per vector and map, all on the stack. A context belongs to
// the thread reading and must not outlive its parent.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace reflection {

enum class ErrorKind {
    Other,
    // A member that no field of the record claims (newer files carry them).
    UnknownKey,
    // A JSON value of another type than the field's.
    WrongType,
    // A number outside the field's range.
    OutOfRange,
    // A value of the right type that the field does not accept (an enum name).
    InvalidValue,
    // An empty member name.
    InvalidKey,
    // Two members naming one field.
    DuplicateField,
    // Text that is not JSON (duplicate keys, too deep nesting and text above
    // the size limit included).
    Syntax,
    // Text that is not valid UTF-8.
    InvalidUtf8,
};

// The name of a kind, for logs and tests.
std::string_view errorKindName(ErrorKind kind);

// One recorded problem: (path, message) as a pair, ordered and compared by
// those two alone, with its kind beside them. Reads like the pair it extends
// (first, second, structured bindings).
struct ReadError : std::pair<std::string, std::string> {
    ErrorKind kind = ErrorKind::Other;

    ReadError() = default;
    ReadError(std::string path, std::string message, ErrorKind kind = ErrorKind::Other)
        : pair(std::move(path), std::move(message)), kind(kind) {}

    const std::string& path() const { return first; }
    const std::string& message() const { return second; }

    template <std::size_t I>
    const std::string& get() const {
        static_assert(I < 2);
        if constexpr (I == 0) {
            return first;
        } else {
            return second;
        }
    }
};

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
    using Error = ReadError;
    // Ordered by path, then message, byte by byte; a pair is held once (with
    // the kind it was first recorded with).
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

    void error(ErrorKind kind, std::string_view message);
    // Kind Other.
    void error(std::string_view message) { error(ErrorKind::Other, message); }
    const Errors& errors() const { return *errors_; }
    // Whether any recorded problem is of another kind than `kind`.
    bool hasErrorsOtherThan(ErrorKind kind) const { return hasErrorsOtherThan(*errors_, kind); }
    static bool hasErrorsOtherThan(const Errors& errors, ErrorKind kind);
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

template <>
struct std::tuple_size<reflection::ReadError> : std::integral_constant<std::size_t, 2> {};
template <std::size_t I>
struct std::tuple_element<I, reflection::ReadError> {
    using type = const std::string;
};
