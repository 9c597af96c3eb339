/*
 * Builds the JavaScript source of the page's launcher object by joining text. The fixed part opens
 * a function that the closing text ends and calls, and the wrappers generated in between each turn
 * a native call into a Promise. Method names and parameter keys go into the source as they are, so
 * they must be valid JavaScript identifiers.
 */
#include "launcher/cef_ui/bindings/LauncherObjectText.h"

#include <sstream>

namespace bridge {
namespace {

// The pieces join into one line. The outer function stays open, so this is not a complete script
// until the closing is added.
constexpr std::string_view kFixedText =
    "var TVLauncher;if (!TVLauncher)    TVLauncher = {};(function() {"
    "    TVLauncher.triggerUpdateEvent = function(name) {        const event = new "
    "CustomEvent(name, {            detail: {                id: name            }        });  "
    "      window.dispatchEvent(event);    };"
    "    TVLauncher.setLogListener = function(id, callback) {        native function "
    "SetLogListener(id, callback);        return SetLogListener(id, callback);    };"
    "    TVLauncher.removeLogListener = function(id) {        native function "
    "RemoveLogListener(id);        return RemoveLogListener(id);    };"
    "    TVLauncher.openFileDialog = function(config) {        native function "
    "OpenFileDialog(config);        return OpenFileDialog(config);    };"
    "    TVLauncher.logEvent = function(event, properties, success, fail) {        native "
    "function LogEvent(event, properties, success, fail);        return LogEvent(event, "
    "properties, success, fail);    };"
    "    TVLauncher.sha1 = function(input) {        native function SHA1(input);        return "
    "SHA1(input);    };";

// The first function gets the answer as JSON text; an empty text resolves to undefined, because
// JSON.parse would throw on it. The second turns an error text into a rejected Promise.
constexpr std::string_view kAnswerFunctions =
    "function(data) { if (data) { resolve(JSON.parse(data)); } else { resolve(); } }, "
    "function(message) { reject(new Error(message)); } ";

constexpr std::string_view kIndent = "    ";

}  // namespace

std::string_view launcherObjectFixedText() {
    return kFixedText;
}

// For the keys a and b the argument list becomes "a, b", and the lines are "params = {};",
// "params.a = a;" and "params.b = b;". Earlier contents of both outputs are replaced.
void generateParamsBlock(const InterfaceMethod& method, std::string& argumentList,
                         std::string& parameterLines) {
    std::ostringstream lines;
    lines << kIndent << kIndent << "params = {};\n";
    argumentList.clear();
    for (const auto& key : method.parameterKeys) {
        if (!argumentList.empty()) {
            argumentList += ", ";
        }
        argumentList += key;
        lines << kIndent << kIndent << "params." << key << " = " << key << ";\n";
    }
    parameterLines = lines.str();
}

void generateMethodBinding(const InterfaceMethod& method, std::string_view objectName,
                           std::ostream& out) {
    std::string arguments;
    std::string parameterLines;
    if (method.hasParams) {
        generateParamsBlock(method, arguments, parameterLines);
    }
    out << kIndent << objectName << "." << method.name << " = function(" << arguments << ") {\n";
    // The declaration must keep the form that rewriteNativeDeclarations accepts, down to the
    // semicolon. Its parameter names need not match the call below, which passes two functions
    // before the parameters, because the rewriting drops them.
    out << kIndent << kIndent << "native function " << method.name << "(resolve"
        << (method.hasParams ? ", params" : "") << ");\n";
    out << parameterLines;
    out << kIndent << kIndent << "return new Promise(function(resolve, reject) {\n";
    out << kIndent << kIndent << kIndent << method.name << "(" << kAnswerFunctions
        << (method.hasParams ? ", JSON.stringify(params)" : "") << ");\n";
    out << kIndent << kIndent << "});\n";
    out << kIndent << "}\n";
}

std::string generateJsBindings(const InterfaceMethods& methods, std::string_view objectName) {
    std::ostringstream out;
    for (const auto& method : methods) {
        generateMethodBinding(method, objectName, out);
    }
    return out.str();
}

std::string launcherObjectText(const InterfaceMethods& methods) {
    std::string text(kFixedText);
    text += generateJsBindings(methods, kLauncherObjectName);
    text += kLauncherObjectClosing;
    return text;
}

}  // namespace bridge
