// The TVLauncher object and its natives on a standalone script context: the
// rewritten text runs, calls become messages, answers settle promises, and
// bad calls throw.

#include "launcher/cef_ui/bindings/BridgeMessages.h"
#include "launcher/cef_ui/bindings/LauncherObjectText.h"
#include "launcher/cef_ui/bindings/NativeDeclarations.h"
#include "launcher/cef_ui/renderer/ClientV8ExtensionHandler.h"
#include "tests/launcher/cef_ui/renderer/ScriptContext.h"

namespace {

// Takes the place of a real page: messages the handler sends are kept in call order instead of
// going to a browser process, so a test can index them and check their contents.
class RecordingPage final : public renderer::RendererBrowser {
public:
    // The dialog tests pass this same 3 to onOpenFileDialogCallback, which is how an answer finds
    // the callbacks this page left pending.
    int GetIdentifier() override { return 3; }
    bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
        EXPECT_EQ(target, PID_BROWSER);
        sent.push_back(message);
        return true;
    }
    std::vector<CefRefPtr<CefProcessMessage>> sent;
};

// One table feeds both the generated object text and the handler, so the script functions and
// their natives agree. The names become JSON keys in argument order: echo('k', 'v') sends
// {"key":"k","value":"v"}, while poke, with no names, sends no argument text.
const bridge::InterfaceMethods kMethods = {{"echo", true, {"key", "value"}}, {"poke", false, {}}};

class ExtensionHandlerTest : public renderer_test::ScriptTest {
protected:
    void SetUp() override {
        // The natives are installed before the object text runs. The 1 is the context number that
        // releaseContext(1) later uses to drop what this context registered.
        handler->installNatives({context.get(), page, 1});
        auto text = bridge::rewriteNativeDeclarations(bridge::launcherObjectText(kMethods)).text;
        // A script error would come back as "throws: ..." text, so a broken object fails here and
        // not as a puzzling result in a later check.
        EXPECT_EQ(run(text), "undefined");
        // track() records how a promise ended, under a name. A value of undefined is logged as
        // "undefined" because JSON.stringify gives undefined for it, and a rejection also logs
        // whether its reason is a real Error.
        run("var seen = [];"
            "function track(p, name) { p.then(function(v) { seen.push(name + ' ok ' + "
            "JSON.stringify(v)); }, function(e) { seen.push(name + ' err ' + (e instanceof Error) "
            "+ ' ' + e.message); }); }");
    }

    // Flattens a sent message to its name and arguments joined by "|", so one string comparison
    // checks type, order and count. A bad index throws from at() instead of reading past the end.
    std::string argumentsOf(std::size_t index) {
        auto list = page->sent.at(index)->GetArgumentList();
        std::string text = page->sent.at(index)->GetName();
        for (std::size_t i = 0; i < list->GetSize(); ++i) {
            const CefValue& v = list->GetValue(i);
            // A list shows only its length, so two filters read "list2" and their contents are not
            // compared. Types not tested for here fall through to GetString().
            text +=
                "|" + (v.GetType() == VTYPE_INT    ? std::to_string(v.GetInt())
                       : v.GetType() == VTYPE_BOOL ? std::string(v.GetBool() ? "true" : "false")
                       : v.GetType() == VTYPE_LIST ? "list" + std::to_string(v.GetList()->GetSize())
                                                   : v.GetString());
        }
        return text;
    }

    // Declared before the handler and held by the fixture, so a test can still read what was sent
    // after SetUp has handed the page over.
    std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
    std::shared_ptr<renderer::ClientV8ExtensionHandler> handler =
        std::make_shared<renderer::ClientV8ExtensionHandler>(kMethods);
};

TEST_F(ExtensionHandlerTest, TheObjectHasItsFunctionsAndWrappers) {
    // echo and poke come from kMethods; the other six names are not in that table and must be on
    // the object regardless.
    EXPECT_EQ(run("['triggerUpdateEvent','setLogListener','removeLogListener','openFileDialog',"
                  "'logEvent','sha1','echo','poke'].map(function(n) { return typeof TVLauncher[n]; "
                  "}).join()"),
              "function,function,function,function,function,function,function,function");
    // The lookup function is not enumerable and answers nothing for other names.
    EXPECT_EQ(run("Object.keys(this).indexOf('__vantorNative')"), "-1");
    EXPECT_EQ(run("typeof __vantorNative('nothing')"), "undefined");
}

TEST_F(ExtensionHandlerTest, CallsBecomeMessagesAndAnswersSettlePromises) {
    run("track(TVLauncher.echo('k', 'v'), 'echo'); track(TVLauncher.poke(), 'poke');"
        "track(TVLauncher.echo('k'), 'half');");
    ASSERT_EQ(page->sent.size(), 3u);
    // The number after the method name is the call's id, counted from 0 across all methods.
    // Answers carry only this id, so it alone ties a result to its promise.
    EXPECT_EQ(argumentsOf(0), R"(RunMethod|echo|0|{"key":"k","value":"v"})");
    EXPECT_EQ(argumentsOf(1), "RunMethod|poke|1");
    // An argument left out is left out of the text.
    EXPECT_EQ(argumentsOf(2), R"(RunMethod|echo|2|{"key":"k"})");
    EXPECT_EQ(handler->pendingCallCount(), 3u);

    // Answers in another order than the calls.
    handler->onMethodResult(1, true, "");
    // The result text is parsed as JSON, so "null" resolves to null, whereas the empty text given
    // to poke resolves to undefined.
    handler->onMethodResult(2, true, "null");
    // With false the promise is rejected, and the text becomes the Error's message instead of
    // being parsed.
    handler->onMethodResult(0, false, "refused k");
    handler->onMethodResult(0, true, "{}");  // late repeat: ignored
    // The entries follow the order of the answers (1, 2, 0), not of the calls. The "true" in the
    // last one is track()'s instanceof Error check.
    EXPECT_EQ(run("seen.join('; ')"), "poke ok undefined; half ok null; echo err true refused k");
    EXPECT_EQ(handler->pendingCallCount(), 0u);

    run("track(TVLauncher.poke(), 'json');");
    // This call gets id 3 although nothing was pending before it: ids go on counting and are not
    // reused. Whitespace around the JSON tokens is dropped by the parse, while "=" inside the
    // string survives.
    handler->onMethodResult(3, true, "{\n\t\"id\" : \"a=b\"\n}");
    EXPECT_EQ(run("seen.pop()"), R"(json ok {"id":"a=b"})");
}

TEST_F(ExtensionHandlerTest, BadNativeCallsThrow) {
    struct Case {
        const char* script;
        const char* thrown;
    };
    // The rows using __vantorNative reach the natives directly, with argument counts and types the
    // wrappers would not pass. Some rows fix the order of the checks: {mode: 'nope'} has no
    // onSuccess either, yet the mode is what gets reported. An option that is present but
    // undefined, such as path, is an error and not the same as one left out, and 1.5 fails because
    // a listener id must be whole.
    const Case cases[] = {
        {"__vantorNative('echo')(function(){}, function(){})",
         "TVLauncher.echo: invalid arguments to the native call"},
        {"__vantorNative('echo')(1, 2, '{}')",
         "TVLauncher.echo: invalid arguments to the native call"},
        {"__vantorNative('poke')(function(){})",
         "TVLauncher.poke: invalid arguments to the native call"},
        {"TVLauncher.setLogListener('x', function(){})",
         "TVLauncher.setLogListener: expected a listener id and a function"},
        {"TVLauncher.setLogListener(1.5, function(){})",
         "TVLauncher.setLogListener: expected a listener id and a function"},
        {"TVLauncher.setLogListener(1)",
         "TVLauncher.setLogListener: expected a listener id and a function"},
        {"TVLauncher.sha1(5)", "TVLauncher.sha1: expected one string"},
        {"__vantorNative('SHA1')('a', 'b')", "TVLauncher.sha1: expected one string"},
        {"TVLauncher.openFileDialog('x')",
         "Invalid config provided to openFileDialog(); The config must be an object."},
        {"TVLauncher.openFileDialog({mode: 'read_file'})",
         "Invalid config provided to openFileDialog(); Missing or invalid onSuccess callback."},
        {"TVLauncher.openFileDialog({mode: 'nope'})",
         "Invalid config provided to openFileDialog(); Invalid mode."},
        {"TVLauncher.openFileDialog({mode: 3, onSuccess: function(){}})",
         "Invalid config provided to openFileDialog(); Invalid mode."},
        {"TVLauncher.openFileDialog({onSuccess: function(){}, onCancelled: 1})",
         "Invalid config provided to openFileDialog(); Invalid onCancelled callback."},
        {"TVLauncher.openFileDialog({onSuccess: function(){}, title: 1})",
         "Invalid config provided to openFileDialog(); Invalid title."},
        {"TVLauncher.openFileDialog({onSuccess: function(){}, path: undefined})",
         "Invalid config provided to openFileDialog(); Invalid path."},
        {"TVLauncher.openFileDialog({onSuccess: function(){}, filters: 'a'})",
         "Invalid config provided to openFileDialog(); Invalid filters."},
        {"TVLauncher.openFileDialog({onSuccess: function(){}, filters: ['a', 3]})",
         "Invalid config provided to openFileDialog(); Invalid filters[1]."},
        {"TVLauncher.openFileDialog({onSuccess: function(){}, selectedFilter: 'a'})",
         "Invalid config provided to openFileDialog(); Invalid selectedFilter."},
    };
    for (const Case& c : cases) {
        // The value of the try statement is the result: 'no error' if the call returns, otherwise
        // "true: " and the message. A thrown value that is not an Error would give "false: " and
        // fail too. The script is streamed out to name the failing row.
        EXPECT_EQ(run(std::string("try { ") + c.script +
                      "; 'no error' } catch (e) { (e instanceof Error) + ': ' + e.message }"),
                  std::string("true: ") + c.thrown)
            << c.script;
    }
    // The arguments are checked before anything is sent or stored, so a rejected call leaves no
    // message and no pending entry behind.
    EXPECT_TRUE(page->sent.empty());
    EXPECT_EQ(handler->pendingCallCount(), 0u);
}

TEST_F(ExtensionHandlerTest, Sha1AndTheUnservedNatives) {
    EXPECT_EQ(run("TVLauncher.sha1('abc')"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Over the UTF-8 bytes: "é" is C3 A9.
    EXPECT_EQ(run("TVLauncher.sha1('\\u00e9')"), "bf15be717ac1b080b4f1c456692825891ff5073d");
    // logEvent accepts its arguments and returns undefined. The check below shows that neither it
    // nor sha1, which answers directly, sends a message.
    EXPECT_EQ(run("typeof TVLauncher.logEvent('e', {}, null, null)"), "undefined");
    EXPECT_TRUE(page->sent.empty());
}

TEST_F(ExtensionHandlerTest, FileDialogsKeepOneCallbackSetPerPage) {
    // The second dialog opens while the first is unanswered. Its request is still sent, but the
    // first callbacks stay in place and its own are not kept, so the answer below reaches "first".
    // The unknown option "other" is ignored.
    run("var got = [];"
        "TVLauncher.openFileDialog({mode: 'open_multiple_files', title: 'T', path: '/tmp/a/b.txt', "
        "filters: ['.png', 'image/*'], selectedFilter: 1, other: 5, "
        "onSuccess: function(p, f) { got.push('first ' + p.join('+') + ' ' + f); }, "
        "onCancelled: function() { got.push('first cancelled'); }});"
        "TVLauncher.openFileDialog({mode: 'read_file', path: '', "
        "onSuccess: function() { got.push('second'); }});");
    ASSERT_EQ(page->sent.size(), 2u);
    // After the name come the mode as a number, title, path, filters, selected filter and a flag
    // that is true for read_file. Options left out are sent as empty text, an empty list or 0, as
    // the second message shows.
    EXPECT_EQ(argumentsOf(0), "open_file_dialog|1|T|/tmp/a/b.txt|list2|1|false");
    EXPECT_EQ(argumentsOf(1), "open_file_dialog|0|||list0|0|true");

    // An answer holds the filter index at 0 and a flag at 1 that picks its shape: false means a
    // list of paths at 2, true means one path at 2 and the file's bytes at 3. The filter index is
    // handed to onSuccess last, hence the 1 in "first /x+/y 1".
    CefProcessMessage answer(bridge::kOpenFileDialogCallback);
    answer.GetArgumentList()->SetInt(0, 1);
    answer.GetArgumentList()->SetBool(1, false);
    CefListValue paths;
    paths.SetString(0, "/x");
    paths.SetString(1, "/y");
    answer.GetArgumentList()->SetList(2, paths);
    handler->onOpenFileDialogCallback(3, answer);
    handler->onOpenFileDialogCallback(3, answer);  // nothing pending any more
    EXPECT_EQ(run("got.join('; ')"), "first /x+/y 1");

    // The file-content shape: the content as Base64.
    run("TVLauncher.openFileDialog({mode: 'read_file', onSuccess: function(p, c, f) { "
        "got.push(p + ' ' + c + ' ' + f); }, onCancelled: function() { got.push('no'); }});");
    CefProcessMessage content(bridge::kOpenFileDialogCallback);
    content.GetArgumentList()->SetInt(0, 0);
    content.GetArgumentList()->SetBool(1, true);
    content.GetArgumentList()->SetString(2, "/f.txt");
    CefValue bytes;
    // The bytes 68 69 (hex) split into the six-bit groups 26, 6 and 36, which are "aGk" in Base64,
    // plus one "=" of padding.
    bytes.SetBinary({'h', 'i'});
    content.GetArgumentList()->SetValue(3, bytes);
    handler->onOpenFileDialogCallback(3, content);
    EXPECT_EQ(run("got.pop()"), "/f.txt aGk= 0");

    // A cancelled dialog: the cancel function, or nothing without one.
    run("TVLauncher.openFileDialog({onSuccess: function() {}, onCancelled: function() { "
        "got.push('cancelled'); }});");
    // Cancelling has no flag of its own: it is the path-list shape with an empty list.
    CefProcessMessage cancelled(bridge::kOpenFileDialogCallback);
    cancelled.GetArgumentList()->SetInt(0, 0);
    cancelled.GetArgumentList()->SetBool(1, false);
    cancelled.GetArgumentList()->SetList(2, CefListValue());
    handler->onOpenFileDialogCallback(3, cancelled);
    EXPECT_EQ(run("got.pop()"), "cancelled");
    run("TVLauncher.openFileDialog({onSuccess: function() { got.push('wrong'); }});");
    handler->onOpenFileDialogCallback(3, cancelled);
    // Only the "first" entry is left, since the later ones were popped. A second entry would mean
    // onSuccess ran for a cancelled dialog.
    EXPECT_EQ(run("got.length"), "1");
}

TEST_F(ExtensionHandlerTest, LogListenersGetTheirLinesUntilTheirContextGoes) {
    // Both calls use id 5, so the second function replaces the first and "old" must not appear.
    // Each call still sends its own registration.
    run("var lines = [];"
        "TVLauncher.setLogListener(5, function(batch) { lines.push('old'); });"
        "TVLauncher.setLogListener(5, function(batch) { lines.push(JSON.stringify(batch)); });");
    ASSERT_EQ(page->sent.size(), 2u);
    // Only the id goes out in the message; the function itself stays with the handler, which looks
    // it up by that id when lines arrive.
    EXPECT_EQ(argumentsOf(1), "register_game_instance_log_listener|5");

    CefProcessMessage log(bridge::kGameInstanceLog);
    log.GetArgumentList()->SetInt(0, 5);
    // Index 0 holds the listener id, so the lines start at 1, each a list of six strings. The
    // listener is called once with all of them as an array of arrays, not once per line.
    for (int i = 1; i <= 2; ++i) {
        CefListValue line;
        const char* fields[] = {"1000", "Game", "warn", "main", "text", "logger"};
        for (int f = 0; f < 6; ++f) {
            line.SetString(f, fields[f]);
        }
        log.GetArgumentList()->SetList(i, line);
    }
    handler->onGameInstanceLog(log);
    EXPECT_EQ(
        run("lines.join('; ')"),
        R"([["1000","Game","warn","main","text","logger"],["1000","Game","warn","main","text","logger"]])");

    // Releasing the context drops its listener and its pending calls.
    run("track(TVLauncher.poke(), 'dropped');");
    // The poke above was this test's first method call, so its id is 0. Once released, the log
    // finds no listener and the answer for id 0 finds no call, so the promise is never settled:
    // lines stays at 1 and seen at 0.
    handler->releaseContext(1);
    EXPECT_EQ(handler->pendingCallCount(), 0u);
    handler->onGameInstanceLog(log);
    handler->onMethodResult(0, true, "");
    EXPECT_EQ(run("lines.length + ' ' + seen.length"), "1 0");
}

TEST_F(ExtensionHandlerTest, TriggerUpdateEventNeedsAWindow) {
    // A standalone context has no window: the function exists, dispatch is
    // the page's (tested with a web view).
    EXPECT_EQ(run("typeof TVLauncher.triggerUpdateEvent"), "function");
}

}  // namespace
