/*
 * Declares the variant value and its two containers, which nest through each other: a list or
 * dictionary holds CefValue elements, and a CefValue holds a container by shared pointer. Typed
 * getters on a container forward to the element, so a missing entry and a wrong type give the same
 * neutral result, such as false, 0 or an empty string. Copying a CefValue copies the pointer, yet
 * behaves as a deep copy because no method changes a nested container once it is stored.
 */
#pragma once
// Values carried by process messages: null, bool, int, double, string, binary,
// list and dictionary, nested freely. Plain values: one thread fills a
// value, then it is handed on whole (copies are deep).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "launcher/cef_ui/base/CefBase.h"

// Listed in the same order as the variant alternatives of CefValue, which GetType maps by
// position.
enum CefValueType {
    VTYPE_INVALID = 0,
    VTYPE_NULL,
    VTYPE_BOOL,
    VTYPE_INT,
    VTYPE_DOUBLE,
    VTYPE_STRING,
    VTYPE_BINARY,
    VTYPE_DICTIONARY,
    VTYPE_LIST,
};

// Declared early because CefValue names them in shared pointers, for which an incomplete type is
// enough here.
class CefListValue;
class CefDictionaryValue;

class CefValue {
public:
    using Binary = std::vector<unsigned char>;

    // Starts as VTYPE_INVALID, which differs from the VTYPE_NULL set by SetNull; the two compare
    // unequal.
    CefValue() = default;
    CefValueType GetType() const;
    bool GetBool() const;
    int GetInt() const;
    double GetDouble() const;
    std::string GetString() const;
    Binary GetBinary() const;
    // Copies; empty when the value is of another type.
    CefRefPtr<CefListValue> GetList() const;
    CefRefPtr<CefDictionaryValue> GetDictionary() const;

    void SetNull();
    void SetBool(bool value);
    void SetInt(int value);
    void SetDouble(double value);
    void SetString(const std::string& value);
    void SetBinary(Binary value);
    void SetList(const CefListValue& value);
    void SetDictionary(const CefDictionaryValue& value);

    bool operator==(const CefValue& other) const;

private:
    // A type of its own, so that an explicit null is distinct from the never-set monostate. The
    // variant's comparison needs its operator==.
    struct Null {
        bool operator==(const Null&) const = default;
    };
    // Lists and dictionaries are held by pointer so the types can nest.
    std::variant<std::monostate, Null, bool, int, double, std::string, Binary,
                 std::shared_ptr<CefDictionaryValue>, std::shared_ptr<CefListValue>>
        value_;
};

class CefListValue {
public:
    static CefRefPtr<CefListValue> Create() { return std::make_shared<CefListValue>(); }
    std::size_t GetSize() const { return values_.size(); }
    // Grows (with null values) or shrinks the list.
    void SetSize(std::size_t size) { values_.resize(size); }
    void Clear() { values_.clear(); }
    CefValueType GetType(std::size_t index) const;
    // The reference points into the list and is good only until the list is next changed; copy the
    // value to keep it. Past the end it refers to the shared empty value.
    const CefValue& GetValue(std::size_t index) const;
    bool GetBool(std::size_t index) const { return GetValue(index).GetBool(); }
    int GetInt(std::size_t index) const { return GetValue(index).GetInt(); }
    double GetDouble(std::size_t index) const { return GetValue(index).GetDouble(); }
    std::string GetString(std::size_t index) const { return GetValue(index).GetString(); }
    CefRefPtr<CefListValue> GetList(std::size_t index) const { return GetValue(index).GetList(); }
    CefRefPtr<CefDictionaryValue> GetDictionary(std::size_t index) const {
        return GetValue(index).GetDictionary();
    }
    // Each setter grows the list to hold the index.
    void SetValue(std::size_t index, const CefValue& value);
    void SetNull(std::size_t index);
    void SetBool(std::size_t index, bool value);
    void SetInt(std::size_t index, int value);
    void SetDouble(std::size_t index, double value);
    void SetString(std::size_t index, const std::string& value);
    void SetList(std::size_t index, const CefListValue& value);
    void SetDictionary(std::size_t index, const CefDictionaryValue& value);
    bool operator==(const CefListValue& other) const { return values_ == other.values_; }

private:
    std::vector<CefValue> values_;
};

class CefDictionaryValue {
public:
    static CefRefPtr<CefDictionaryValue> Create() { return std::make_shared<CefDictionaryValue>(); }
    std::size_t GetSize() const { return values_.size(); }
    // Tells a stored 0, false or empty string from a missing key, which the typed getters below
    // cannot.
    bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
    std::vector<std::string> GetKeys() const;
    // A null value for a missing key.
    const CefValue& GetValue(const std::string& key) const;
    void SetValue(const std::string& key, const CefValue& value) { values_[key] = value; }
    void SetString(const std::string& key, const std::string& value);
    void SetInt(const std::string& key, int value);
    void SetBool(const std::string& key, bool value);
    std::string GetString(const std::string& key) const { return GetValue(key).GetString(); }
    int GetInt(const std::string& key) const { return GetValue(key).GetInt(); }
    bool GetBool(const std::string& key) const { return GetValue(key).GetBool(); }
    bool operator==(const CefDictionaryValue& other) const { return values_ == other.values_; }

private:
    // Ordered by key, so GetKeys, and with it the encoded form of a dictionary, does not depend on
    // insertion order.
    std::map<std::string, CefValue> values_;
};
