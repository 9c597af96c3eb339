/*
 * Checks how the browser layer reads a command line, when it opens remote debugging, and how
 * process message arguments travel as GVariants. The command line tests parse fixed argument
 * arrays and compare switches, arguments and the text built back from them. The codec tests encode
 * a list, decode it and compare the two, then hand the decoder values it must refuse.
 */
#include <gtest/gtest.h>

#include "launcher/cef_ui/layer/CefApp.h"
#include "launcher/cef_ui/layer/CefCommandLine.h"
#include "launcher/cef_ui/messages/CefProcessMessage.h"
#include "launcher/cef_ui/messages/ProcessMessageCodec.h"

namespace {

// A repeated switch keeps its last value, so type reads as gpu, while the text still shows both in
// their order. After a bare -- everything is an argument, even with leading dashes.
TEST(CommandLine, SwitchesArgumentsAndText) {
    auto line = CefCommandLine::CreateCommandLine();
    const char* argv[] = {"/opt/launcher", "--type=renderer", "--launcherui",
                          "plain",         "--type=gpu",      "--",
                          "--not-a-switch"};
    line->InitFromArgv(7, argv);
    EXPECT_EQ(line->GetProgram(), "/opt/launcher");
    EXPECT_TRUE(line->HasSwitch("launcherui"));
    EXPECT_EQ(line->GetSwitchValue("type"), "gpu");
    EXPECT_FALSE(line->HasSwitch("not-a-switch"));
    EXPECT_EQ(line->GetArguments(), (std::vector<std::string>{"plain", "--not-a-switch"}));
    // A switch added later goes in front of the --, because behind it the switch would be read
    // back as an argument.
    line->AppendSwitch("extra");
    EXPECT_EQ(line->GetCommandLineString(),
              "/opt/launcher --type=renderer --launcherui --type=gpu --extra -- plain "
              "--not-a-switch");

    auto own = CefCommandLine::CreateCommandLine();
    // The real arguments depend on how the tests were started, so only the program name is
    // checked.
    own->InitFromProcess();
    EXPECT_FALSE(own->GetProgram().empty());
}

TEST(RemoteDebugging, OnlyWithArgumentsEnabledAndAValidPort) {
    auto line = CefCommandLine::CreateCommandLine();
    const char* argv[] = {"launcher", "--remote-debugging-port=9222"};
    line->InitFromArgv(2, argv);
    CefSettings settings;
    settings.command_line_args_disabled = 1;
    EXPECT_EQ(CefRemoteDebuggingAddress(settings, *line), "");
    settings.command_line_args_disabled = 0;
    EXPECT_EQ(CefRemoteDebuggingAddress(settings, *line), "127.0.0.1:9222");
    // The value must be a port alone. One that brings its own host gives no address, so the
    // listener's address stays on loopback.
    const char* bad[] = {"launcher", "--remote-debugging-port=0.0.0.0:1"};
    line->InitFromArgv(2, bad);
    EXPECT_EQ(CefRemoteDebuggingAddress(settings, *line), "");
    // Without a type switch the answer is -1, even with the refused port; with the renderer type
    // it is 0.
    EXPECT_EQ(CefExecuteProcess(CefMainArgs{2, const_cast<char**>(bad)}, nullptr, nullptr), -1);
    const char* child[] = {"launcher", "--type=renderer"};
    EXPECT_EQ(CefExecuteProcess(CefMainArgs{2, const_cast<char**>(child)}, nullptr, nullptr), 0);
}

TEST(ProcessMessageCodec, EveryValueTypeSurvivesTheWire) {
    auto message = CefProcessMessage::Create("RunMethod");
    auto args = message->GetArgumentList();
    args->SetString(0, "getVersions");
    args->SetInt(1, -42);
    args->SetBool(2, true);
    args->SetDouble(3, 2.5);
    args->SetNull(4);
    CefListValue inner;
    inner.SetString(0, "nested \xE2\x9C\x93");
    CefDictionaryValue dict;
    dict.SetInt("id", 7);
    dict.SetString("name", "x");
    inner.SetDictionary(1, dict);
    args->SetList(5, inner);
    CefValue binary;
    // The zero byte in the middle shows that the binary's length is kept and that it is not cut
    // like a C string.
    binary.SetBinary({0, 1, 255});
    args->SetValue(6, binary);

    // A new GVariant has a floating reference; sinking it makes this test the owner, which must
    // unref it. The comparison comes after the unref, so the decoded list must not depend on the
    // wire value.
    GVariant* wire = g_variant_ref_sink(cef_layer::encodeArguments(*args));
    EXPECT_STREQ(g_variant_get_type_string(wire), "av");
    auto decoded = cef_layer::decodeArguments(wire);
    g_variant_unref(wire);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == *args);
    EXPECT_EQ(decoded->GetList(5)->GetDictionary(1)->GetInt("id"), 7);
}

TEST(ProcessMessageCodec, RejectsOtherLayoutsWhole) {
    GVariant* wrongType = g_variant_ref_sink(g_variant_new_string("x"));
    EXPECT_FALSE(cef_layer::decodeArguments(wrongType).has_value());
    g_variant_unref(wrongType);

    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&builder, "v", g_variant_new_string("fine"));
    // The container type is right and the first element is readable, but one unsupported element
    // makes the whole decode fail, with no partial list.
    g_variant_builder_add(&builder, "v", g_variant_new_uint64(5));
    GVariant* unknownElement = g_variant_ref_sink(g_variant_builder_end(&builder));
    EXPECT_FALSE(cef_layer::decodeArguments(unknownElement).has_value());
    g_variant_unref(unknownElement);

    // A null value is not an error: it decodes to an empty list.
    auto empty = cef_layer::decodeArguments(nullptr);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->GetSize(), 0u);
}

}  // namespace
