// Native values into script values on a standalone context: new values
// from message values, and records written in place.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/src/reflection/Reflection.h"
#include "launcher/cef_ui/renderer/V8Conversion.h"
#include "tests/launcher/cef_ui/renderer/ScriptContext.h"

namespace {

// Written to script as the enumerator's name, so Colour::Red reads back as "Red" and not as a
// number.
REFLECT_ENUM(Colour, Red, Green);

struct Inner : reflection::ReflectedStruct {
    REFLECT_RECORD(Inner);
    REFLECT_FIELD(std::string, label);
};

// Has a field for each kind of value the conversion must write. Numbers, flag and enum have
// initial values, so a test can set only the fields it looks at.
struct Sample : reflection::ReflectedStruct {
    REFLECT_RECORD(Sample);
    REFLECT_FIELD(std::int64_t, big){0};
    REFLECT_FIELD(std::uint64_t, ubig){0};
    REFLECT_FIELD(std::int32_t, small){0};
    REFLECT_FIELD(std::uint32_t, usmall){0};
    REFLECT_FIELD(bool, flag){false};
    REFLECT_FIELD(double, ratio){0};
    REFLECT_FIELD(Colour, colour){Colour::Green};
    REFLECT_FIELD(std::optional<std::string>, note);
    REFLECT_FIELD(std::vector<std::int32_t>, list);
    REFLECT_FIELD(std::vector<bool>, bits);
    REFLECT_FIELD(std::map<std::string, Inner>, named);
    REFLECT_FIELD(Inner, inner);
};

// Names Sample as its base in the record, so the inherited fields are written together with extra.
struct Derived : Sample {
    REFLECT_RECORD(Derived, Sample);
    REFLECT_FIELD(std::string, extra);
};

using renderer::JsValue;

class ConversionTest : public renderer_test::ScriptTest {
protected:
    // Writes the record into the global "model" (made on the first write).
    template <typename T>
    void write(const T& value) {
        // The slot is passed in on each write so the object from the last write is updated instead
        // of replaced. Setting the property again then stores the same object.
        renderer::toV8(context.get(), slot, value);
        jsc_value_object_set_property(global().get(), "model", slot.get());
    }
    // Empty until the first write and kept for the whole test; the identity checks on "model"
    // depend on it.
    JsValue slot;
};

TEST_F(ConversionTest, NumbersKeepTheirWholeValue) {
    struct Case {
        std::int64_t big;
        std::uint64_t ubig;
        const char* expected;
    };
    // Values cut to 32 bits would show: 2^32 + 1 would read 1 and 2^32 would read 0. The last row
    // sits at the limit of whole numbers in a double: 2^53, and the 53 one-bits left by shifting
    // 64 right by 11, which is 2^53 - 1.
    const Case cases[] = {
        {(std::int64_t{1} << 32) + 1, std::uint64_t{1} << 32, "4294967297,4294967296"},
        {-1, 0, "-1,0"},
        {std::int64_t{1} << 53, ~std::uint64_t{0} >> 11, "9007199254740992,9007199254740991"},
    };
    for (const Case& c : cases) {
        Sample sample;
        sample.big = c.big;
        sample.ubig = c.ubig;
        write(sample);
        EXPECT_EQ(run("model.big + ',' + model.ubig"), c.expected);
        // Script code gets a plain number, not a BigInt, which would not mix with other numbers in
        // arithmetic.
        EXPECT_EQ(run("typeof model.big"), "number");
    }
    Sample sample;
    sample.small = -5;
    // Above the signed 32-bit maximum; passed through a signed int it would read -294967296.
    sample.usmall = 4000000000u;
    sample.flag = true;
    sample.ratio = 0.25;
    sample.colour = Colour::Red;
    write(sample);
    EXPECT_EQ(run("[model.small, model.usmall, model.flag, model.ratio, model.colour].join()"),
              "-5,4000000000,true,0.25,Red");
}

TEST_F(ConversionTest, RewritingKeepsObjectsAndArraysInPlace) {
    Derived value;
    value.list = {1, 2};
    value.inner.label = "a";
    value.named["x"].label = "one";
    value.extra = "base fields too";
    write(value);
    // Holds script references to the first objects, so the === checks after later writes tell an
    // update in place from a replacement.
    run("var kept = { model: model, list: model.list, inner: model.inner, x: model.named.x };");
    EXPECT_EQ(run("model.extra + '|' + model.inner.label + '|' + model.named.x.label"),
              "base fields too|a|one");

    // Same length: the same array; changed primitives only.
    value.list = {1, 3};
    value.inner.label = "b";
    write(value);
    EXPECT_EQ(run("kept.model === model && kept.list === model.list && kept.inner === model.inner "
                  "&& kept.x === model.named.x"),
              "true");
    EXPECT_EQ(run("model.list.join() + model.inner.label"), "1,3b");

    // Another length: a new array (the kept one goes stale).
    value.list = {1, 3, 5};
    write(value);
    EXPECT_EQ(run("kept.list === model.list"), "false");
    // The array a page kept still holds its old elements, 1 and 3. Code that holds on to a list
    // must read it from the model again after its length changes.
    EXPECT_EQ(run("model.list.length + ':' + model.list.join() + ':' + kept.list.join()"),
              "3:1,3,5:1,3");
    // An empty list is still written as an array, not left out the way an empty optional is.
    value.list.clear();
    write(value);
    EXPECT_EQ(run("Array.isArray(model.list) && model.list.length === 0"), "true");
}

TEST_F(ConversionTest, AbsentValuesAndForeignPropertiesDisappear) {
    Sample value;
    value.note = "present";
    value.named["a"].label = "1";
    value.named["b"].label = "2";
    write(value);
    EXPECT_EQ(run("'note' in model"), "true");
    // Neither addition has a counterpart in the native record or map, so the next write removes
    // both, inside the nested map as well.
    run("model.addedByPage = 1; model.named.c = {};");

    value.note.reset();
    value.named.erase("a");
    write(value);
    // An empty optional means no property at all. The "in" test proves that, where reading
    // model.note could not tell a missing property from one set to undefined.
    EXPECT_EQ(run("'note' in model"), "false");
    EXPECT_EQ(run("'addedByPage' in model"), "false");
    EXPECT_EQ(run("Object.keys(model.named).join()"), "b");

    // Back again: added at the end of the property order.
    value.note = "again";
    write(value);
    // Script objects list string keys in the order they were added, so a property that was deleted
    // and added again comes last, not at its declared place before list.
    EXPECT_EQ(run("Object.keys(model).pop() + '=' + model.note"), "note=again");
}

TEST_F(ConversionTest, PackedBitsAndTypeChangesAreWritten) {
    Sample value;
    // std::vector<bool> hands out proxy objects instead of bool references, so its elements are
    // checked apart from those of other vectors.
    value.bits = {true, false, true};
    write(value);
    EXPECT_EQ(run("model.bits.join()"), "true,false,true");
    // A page that put something else where a record goes gets an object.
    run("model.inner = 5; model.list = 'x';");
    value.inner.label = "z";
    value.list = {4};
    write(value);
    // The three parts join without separators: "object", the label "z" and "true" for the array
    // check.
    EXPECT_EQ(run("typeof model.inner + model.inner.label + Array.isArray(model.list)"),
              "objectztrue");
}

TEST_F(ConversionTest, MessageValuesBecomeNewValues) {
    CefDictionaryValue dictionary;
    dictionary.SetInt("count", 3);
    CefListValue list;
    list.SetString(0, "line");
    list.SetBool(1, true);
    list.SetNull(2);
    list.SetDouble(3, 1.5);
    list.SetDictionary(4, dictionary);
    CefValue value;
    value.SetList(list);
    JsValue converted = renderer::cefValueToV8(context.get(), value);
    jsc_value_object_set_property(global().get(), "v", converted.get());
    // One string checks element order, the null entry and the nested dictionary together.
    EXPECT_EQ(run("JSON.stringify(v)"), R"(["line",true,null,1.5,{"count":3}])");
    // Dictionary entries are read-only.
    EXPECT_EQ(run("v[4].count = 9; v[4].count"), "3");

    struct Case {
        std::string bytes;
        const char* base64;
    };
    // The lengths 0 to 3 cover no output, two, one and no padding characters. The bytes 00 FF 10
    // split into 0, 15, 60 and 16, giving "AP8Q". That string needs its explicit length, because
    // it starts with a zero byte that would otherwise end it.
    const Case cases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {std::string("\0\xff\x10", 3), "AP8Q"}};
    for (const Case& c : cases) {
        CefValue binary;
        binary.SetBinary(CefValue::Binary(c.bytes.begin(), c.bytes.end()));
        JsValue text = renderer::cefValueToV8(context.get(), binary);
        EXPECT_EQ(renderer::jsStringValue(text.get()), c.base64);
    }
    // A value that was never set has no type to convert and becomes script null, not an empty
    // handle.
    CefValue invalid;
    JsValue nothing = renderer::cefValueToV8(context.get(), invalid);
    EXPECT_TRUE(jsc_value_is_null(nothing.get()));
}

}  // namespace
