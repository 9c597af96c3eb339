#pragma once
// A strict reader from JSON values into plain records: every problem is
// recorded with its path, an undeclared key included. One reader per document,
// used by one thread.

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vashel::json {

class ErrorList {
public:
    void add(std::string path, std::string message) {
        errors_.emplace(std::move(path), std::move(message));
    }
    bool empty() const { return errors_.empty(); }
    // Ordered by path; several messages may share one path.
    const std::multimap<std::string, std::string>& entries() const { return errors_; }

private:
    std::multimap<std::string, std::string> errors_;
};

// Where in the document a value is read, and where its errors go.
struct Context {
    std::string path;
    ErrorList* errors;

    Context child(std::string_view element) const {
        return Context{path + std::string(element), errors};
    }
    void fail(std::string message) const { errors->add(path, std::move(message)); }
};

// Parses with duplicate keys rejected; a syntax error is recorded under the
// context's path and gives a null value.
Json::Value parse(std::string_view text, const Context& context);

void read(const Json::Value& value, const Context& context, std::uint32_t& out);
void read(const Json::Value& value, const Context& context, std::int32_t& out);
void read(const Json::Value& value, const Context& context, std::uint64_t& out);
void read(const Json::Value& value, const Context& context, bool& out);
void read(const Json::Value& value, const Context& context, std::string& out);

// JSON null empties the optional; anything else is read into its value.
template <typename T>
void read(const Json::Value& value, const Context& context, std::optional<T>& out) {
    if (value.isNull()) {
        out.reset();
        return;
    }
    T inner = out.value_or(T{});
    read(value, context, inner);
    out = std::move(inner);
}

template <typename T>
void read(const Json::Value& value, const Context& context, std::vector<T>& out) {
    if (!value.isArray()) {
        context.fail("Expected array");
        return;
    }
    out.resize(value.size());
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        read(value[i], context.child("[" + std::to_string(i) + "]"), out[i]);
    }
}

template <typename T>
void read(const Json::Value& value, const Context& context, std::map<std::string, T>& out) {
    if (!value.isObject()) {
        context.fail("Expected object");
        return;
    }
    for (const std::string& name : value.getMemberNames()) {
        read(value[name], context.child("[" + name + "]"), out[name]);
    }
}

// One field of a record: its declared key and how to read the member into it.
struct Field {
    const char* key;
    std::function<void(const Json::Value&, const Context&)> read;
};

template <typename T>
Field field(const char* key, T& target) {
    return Field{key, [&target](const Json::Value& value, const Context& context) {
                     read(value, context, target);
                 }};
}

// Reads an object into the given fields; keys match without regard to case.
void readRecord(const Json::Value& value, const Context& context, const std::vector<Field>& fields);

// The document's errors, logged one a line; true when there were none.
bool reportErrors(const ErrorList& errors, std::string_view prefix);

}  // namespace vashel::json
