// The TVLauncher text: the fixed part, the generated wrappers, the rewrite of
// its native declarations, and the method list the web processes receive.

#include <gtest/gtest.h>

#include "launcher/cef_ui/bindings/InterfaceMethods.h"
#include "launcher/cef_ui/bindings/LauncherObjectText.h"
#include "launcher/cef_ui/bindings/LauncherPage.h"
#include "launcher/cef_ui/bindings/NativeDeclarations.h"

namespace {

using bridge::InterfaceMethod;

// Pins the JavaScript that gives pages their launcher object, down to its spacing.
// launcherObjectText joins a fixed part, a generated wrapper for each interface method and a
// closing; rewriteNativeDeclarations turns native function declarations into variables fetched
// through __vantorNative and reports the names it replaced. The method list is encoded as a
// CefListValue that must decode to an equal list or be refused as a whole, and an address check
// decides which pages count as the launcher's.
TEST(LauncherObjectText, FixedTextIsOneLineWithoutStringLiterals) {
    std::string_view text = bridge::launcherObjectFixedText();
    // The length catches an insertion or removal in the middle, which the checks of the two ends
    // would let through.
    EXPECT_EQ(text.size(), 1019u);
    EXPECT_EQ(text.find('\n'), std::string_view::npos);
    EXPECT_EQ(text.find('"'), std::string_view::npos);
    EXPECT_EQ(text.find('\''), std::string_view::npos);
    EXPECT_EQ(text.substr(0, 64),
              "var TVLauncher;if (!TVLauncher)    TVLauncher = {};(function() {");
    EXPECT_TRUE(text.ends_with(
        "    TVLauncher.sha1 = function(input) {        native function SHA1(input);        "
        "return SHA1(input);    };"));
}

TEST(LauncherObjectText, WrapperWithoutParameters) {
    std::string text = bridge::generateJsBindings({{"getStore", false, {}}}, "TVLauncher");
    // The call passes two callbacks although the declaration names only resolve; JavaScript lets a
    // call pass more arguments than are declared. An empty answer resolves without a value,
    // because JSON.parse would throw on an empty string.
    EXPECT_EQ(text,
              "    TVLauncher.getStore = function() {\n"
              "        native function getStore(resolve);\n"
              "        return new Promise(function(resolve, reject) {\n"
              "            getStore(function(data) { if (data) { resolve(JSON.parse(data)); } "
              "else { resolve(); } }, function(message) { reject(new Error(message)); } );\n"
              "        });\n"
              "    }\n");
}

TEST(LauncherObjectText, WrapperWithParametersKeepsDeclarationOrder) {
    // b is declared (and lies in memory) before a.
    std::string text = bridge::generateJsBindings({{"setValue", true, {"b", "a"}}}, "TVLauncher");
    // The keys keep the given order, b before a, as function parameters and as assignments.
    // Sorting them would swap the arguments of page code that calls setValue by position. The
    // collected object travels as JSON text after the two callbacks.
    EXPECT_EQ(text,
              "    TVLauncher.setValue = function(b, a) {\n"
              "        native function setValue(resolve, params);\n"
              "        params = {};\n"
              "        params.b = b;\n"
              "        params.a = a;\n"
              "        return new Promise(function(resolve, reject) {\n"
              "            setValue(function(data) { if (data) { resolve(JSON.parse(data)); } "
              "else { resolve(); } }, function(message) { reject(new Error(message)); } , "
              "JSON.stringify(params));\n"
              "        });\n"
              "    }\n");
}

TEST(LauncherObjectText, WholeTextEndsWithTheClosingAfterTheLastWrapper) {
    std::string text = bridge::launcherObjectText({{"a", false, {}}, {"b", true, {"x"}}});
    EXPECT_TRUE(text.starts_with(bridge::launcherObjectFixedText()));
    // The last line closes and runs the function that the fixed text opens, so it has to come
    // after every wrapper.
    EXPECT_TRUE(text.ends_with("        });\n    }\n})();"));
    EXPECT_NE(text.find("TVLauncher.a = function() {"), std::string::npos);
    EXPECT_NE(text.find("TVLauncher.b = function(x) {"), std::string::npos);
}

TEST(NativeDeclarations, RewritesTheExactFixedText) {
    auto rewritten = bridge::rewriteNativeDeclarations(bridge::launcherObjectFixedText());
    // Only the declarations change: native function SHA1(input); becomes a variable named SHA1,
    // and the call after it still passes input. The runs of spaces stay as they were.
    EXPECT_EQ(
        rewritten.text,
        "var TVLauncher;if (!TVLauncher)    TVLauncher = {};(function() {"
        "    TVLauncher.triggerUpdateEvent = function(name) {        const event = new "
        "CustomEvent(name, {            detail: {                id: name            }        });"
        "        window.dispatchEvent(event);    };"
        "    TVLauncher.setLogListener = function(id, callback) {        var SetLogListener = "
        "__vantorNative(\"SetLogListener\");        return SetLogListener(id, callback);    };"
        "    TVLauncher.removeLogListener = function(id) {        var RemoveLogListener = "
        "__vantorNative(\"RemoveLogListener\");        return RemoveLogListener(id);    };"
        "    TVLauncher.openFileDialog = function(config) {        var OpenFileDialog = "
        "__vantorNative(\"OpenFileDialog\");        return OpenFileDialog(config);    };"
        "    TVLauncher.logEvent = function(event, properties, success, fail) {        var "
        "LogEvent = __vantorNative(\"LogEvent\");        return LogEvent(event, properties, "
        "success, fail);    };"
        "    TVLauncher.sha1 = function(input) {        var SHA1 = __vantorNative(\"SHA1\");    "
        "    return SHA1(input);    };");
    // The names come in the order in which their declarations stand in the text.
    EXPECT_EQ(rewritten.natives, (std::vector<std::string>{"SetLogListener", "RemoveLogListener",
                                                           "OpenFileDialog", "LogEvent", "SHA1"}));
}

TEST(NativeDeclarations, RewritesWrappersAndLeavesOtherTextAlone) {
    auto rewritten = bridge::rewriteNativeDeclarations(
        bridge::generateJsBindings({{"m", true, {"k"}}}, "TVLauncher"));
    EXPECT_NE(rewritten.text.find("        var m = __vantorNative(\"m\");\n"), std::string::npos);
    EXPECT_EQ(rewritten.text.find("native function"), std::string::npos);
    EXPECT_EQ(rewritten.natives, (std::vector<std::string>{"m"}));

    // Each text misses a full declaration by one thing: it is a quoted mention, has no function
    // name, has no semicolon, has an expression where a parameter name belongs, or has native only
    // as the end of a longer word.
    const char* untouched[] = {
        "var s = 'native function';", "native function (a);",    "native function f(a)",
        "native function f(a + 1);",  "mynative function f(a);",
    };
    for (const char* text : untouched) {
        auto result = bridge::rewriteNativeDeclarations(text);
        EXPECT_EQ(result.text, text);
        EXPECT_TRUE(result.natives.empty()) << text;
    }
}

TEST(InterfaceMethods, TravelAsAListAndRefuseOtherLayouts) {
    bridge::InterfaceMethods methods = {{"a", false, {}}, {"b", true, {"y", "x"}}};
    auto decoded = bridge::decodeInterfaceMethods(bridge::encodeInterfaceMethods(methods));
    ASSERT_TRUE(decoded);
    // Comparing whole lists also checks that the keys y and x come back in that order, unsorted.
    EXPECT_EQ(*decoded, methods);

    CefListValue wrong;
    // A plain string stands where a method's own list belongs.
    wrong.SetString(0, "not a method entry");
    EXPECT_FALSE(bridge::decodeInterfaceMethods(wrong));
    CefListValue badKey = bridge::encodeInterfaceMethods(methods);
    CefListValue entry;
    entry.SetString(0, "c");
    entry.SetBool(1, true);
    CefListValue keys;
    // The name and flag of this third entry are fine, but its key is a number. That one key makes
    // the whole decode fail, although entries 0 and 1 are good.
    keys.SetInt(0, 3);
    entry.SetList(2, keys);
    badKey.SetList(2, entry);
    EXPECT_FALSE(bridge::decodeInterfaceMethods(badKey));
    // An empty list decodes to no methods, which is a valid result and not a refusal.
    EXPECT_TRUE(bridge::decodeInterfaceMethods(CefListValue()).value().empty());
}

TEST(LauncherPage, OnlyTheVantorSchemeIsALauncherPage) {
    struct Case {
        const char* url;
        bool launcher;
    };
    const Case cases[] = {
        {"vantor://launcher/index.html", true},
        {"VANTOR://log/index.html?token=3", true},
        {"vantor:/launcher", false},
        {"http://127.0.0.1/vantor://x", false},
        {"https://vantor.example/", false},
        {"about:blank", false},
        {"", false},
        {"vantorx://launcher/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bridge::isLauncherPageAddress(c.url), c.launcher) << c.url;
    }
}

}  // namespace
