/*
 * Implements a tagged value and the list and dictionary built from it. A CefValue keeps one
 * variant alternative; getters probe it with get_if and fall back to a neutral result on a type
 * mismatch, and setters replace whatever was held. The containers read through GetValue, which
 * yields a shared empty value for a missing index or key, so typed reads need no bounds check
 * first. Lists and dictionaries are copied on the way in and out, so a caller never holds the
 * nested object itself.
 */
#include "launcher/cef_ui/messages/CefValues.h"

namespace {
// A function-local static, so the reference returned for a missing entry does not depend on any
// container. It holds monostate, so its type is VTYPE_INVALID, not VTYPE_NULL.
const CefValue& nullValue() {
    static const CefValue value;
    return value;
}
}  // namespace

CefValueType CefValue::GetType() const {
    // The case numbers are positions in the variant declared in the header; reordering or
    // inserting an alternative there means changing them here.
    switch (value_.index()) {
        case 0:
            return VTYPE_INVALID;
        case 1:
            return VTYPE_NULL;
        case 2:
            return VTYPE_BOOL;
        case 3:
            return VTYPE_INT;
        case 4:
            return VTYPE_DOUBLE;
        case 5:
            return VTYPE_STRING;
        case 6:
            return VTYPE_BINARY;
        case 7:
            return VTYPE_DICTIONARY;
        default:
            return VTYPE_LIST;
    }
}

bool CefValue::GetBool() const {
    auto* v = std::get_if<bool>(&value_);
    return v != nullptr && *v;
}

int CefValue::GetInt() const {
    auto* v = std::get_if<int>(&value_);
    return v != nullptr ? *v : 0;
}

double CefValue::GetDouble() const {
    if (auto* v = std::get_if<double>(&value_)) {
        return *v;
    }
    // An int widens to double, so SetInt(3) reads back as 3.0. The reverse does not hold: GetInt
    // on a stored 3.0 gives 0.
    if (auto* i = std::get_if<int>(&value_)) {
        return *i;
    }
    return 0.0;
}

std::string CefValue::GetString() const {
    auto* v = std::get_if<std::string>(&value_);
    return v != nullptr ? *v : std::string();
}

CefValue::Binary CefValue::GetBinary() const {
    auto* v = std::get_if<Binary>(&value_);
    return v != nullptr ? *v : Binary();
}

CefRefPtr<CefListValue> CefValue::GetList() const {
    auto* v = std::get_if<std::shared_ptr<CefListValue>>(&value_);
    return v != nullptr ? std::make_shared<CefListValue>(**v) : nullptr;
}

CefRefPtr<CefDictionaryValue> CefValue::GetDictionary() const {
    auto* v = std::get_if<std::shared_ptr<CefDictionaryValue>>(&value_);
    return v != nullptr ? std::make_shared<CefDictionaryValue>(**v) : nullptr;
}

void CefValue::SetNull() {
    value_ = Null{};
}
void CefValue::SetBool(bool value) {
    value_ = value;
}
void CefValue::SetInt(int value) {
    value_ = value;
}
void CefValue::SetDouble(double value) {
    value_ = value;
}
void CefValue::SetString(const std::string& value) {
    value_ = value;
}
void CefValue::SetBinary(Binary value) {
    value_ = std::move(value);
}
void CefValue::SetList(const CefListValue& value) {
    value_ = std::make_shared<CefListValue>(value);
}
void CefValue::SetDictionary(const CefDictionaryValue& value) {
    value_ = std::make_shared<CefDictionaryValue>(value);
}

bool CefValue::operator==(const CefValue& other) const {
    if (value_.index() != other.value_.index()) {
        return false;
    }
    // Pointers in the variant would compare by address, so containers are compared by content: two
    // separately built lists holding 1 are equal. An int 1 and a double 1.0 are not, since the
    // index check comes first.
    if (auto* list = std::get_if<std::shared_ptr<CefListValue>>(&value_)) {
        return **list == *std::get<std::shared_ptr<CefListValue>>(other.value_);
    }
    if (auto* dict = std::get_if<std::shared_ptr<CefDictionaryValue>>(&value_)) {
        return **dict == *std::get<std::shared_ptr<CefDictionaryValue>>(other.value_);
    }
    return value_ == other.value_;
}

CefValueType CefListValue::GetType(std::size_t index) const {
    return GetValue(index).GetType();
}

const CefValue& CefListValue::GetValue(std::size_t index) const {
    return index < values_.size() ? values_[index] : nullValue();
}

void CefListValue::SetValue(std::size_t index, const CefValue& value) {
    // With two elements, setting index 4 resizes to 5 and leaves elements 2 and 3 as
    // VTYPE_INVALID.
    if (index >= values_.size()) {
        values_.resize(index + 1);
    }
    values_[index] = value;
}

// Wraps the argument in a fresh CefValue and stores it through SetValue, so growth is handled in
// one place. Binary has no list setter of its own and goes in through SetValue.
#define VANTOR_LIST_SETTER(Name, Type)                        \
    void CefListValue::Set##Name(std::size_t index, Type v) { \
        CefValue value;                                       \
        value.Set##Name(v);                                   \
        SetValue(index, value);                               \
    }
VANTOR_LIST_SETTER(Bool, bool)
VANTOR_LIST_SETTER(Int, int)
VANTOR_LIST_SETTER(Double, double)
VANTOR_LIST_SETTER(String, const std::string&)
VANTOR_LIST_SETTER(List, const CefListValue&)
VANTOR_LIST_SETTER(Dictionary, const CefDictionaryValue&)
#undef VANTOR_LIST_SETTER

void CefListValue::SetNull(std::size_t index) {
    CefValue value;
    value.SetNull();
    SetValue(index, value);
}

// Keys come out as copies, in the map's sorted order.
std::vector<std::string> CefDictionaryValue::GetKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : values_) {
        keys.push_back(entry.first);
    }
    return keys;
}

const CefValue& CefDictionaryValue::GetValue(const std::string& key) const {
    auto found = values_.find(key);
    return found != values_.end() ? found->second : nullValue();
}

void CefDictionaryValue::SetString(const std::string& key, const std::string& value) {
    // operator[] creates the entry when the key is new; an existing one is overwritten whatever
    // its type.
    values_[key].SetString(value);
}
void CefDictionaryValue::SetInt(const std::string& key, int value) {
    values_[key].SetInt(value);
}
void CefDictionaryValue::SetBool(const std::string& key, bool value) {
    values_[key].SetBool(value);
}
