/*
 * Checks how a crash becomes the text that is sent: javaVersionOf takes the version out of the
 * report, and buildCrashReport puts it into a JSON object with the report and facts about the
 * system. The version cases are compared with fixed answers and, where short enough, with a
 * regular expression. The bodies are parsed back, so the tests compare values and look at the raw
 * text just for its layout.
 */
#include "launcher/core/game/crash/CrashReport.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <memory>
#include <regex>
#include <sstream>

namespace {

// A parse error is recorded with the reader's message but does not end the test, because an ASSERT
// cannot be used in a function that returns a value.
Json::Value parse(const std::string& text) {
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << errors;
    return value;
}

TEST(CrashReport, JavaVersionComesFromTheFirstLineThatEndsInALineBreak) {
    struct Case {
        std::string report;
        std::string javaVersion;
    };
    // Puts two cases above the 1000-character bound below, so they run through javaVersionOf but
    // not through the regular expression.
    const std::string longLine(200000, 'x');
    const Case cases[] = {
        {"a\nJava Version: 1.8.0_212, Oracle Corporation\nb", "1.8.0_212"},
        {"Java Version: 1.8.0_51, Oracle Corporation\n", "1.8.0_51"},
        {"last line\nJava Version: 1.8.0_51, Oracle Corporation", "unknown"},
        {"Java Version: 17.0.2\nJava Version: 1.8.0_51\n", "17.0.2"},
        {"no version here\n", "unknown"},
        {"", "unknown"},
        {"Java Version: , nothing numeric\n", ""},
        {"Java Version: 11\r\n", "unknown"},
        {"Java Version: 11\rJava Version: 12\n", "12"},
        {"Java Version: 1.8" + longLine + "\n", "1.8"},
        {"Java Version: 1.8" + longLine, "unknown"},
    };
    // The search the crash-report service's format is defined by, on the
    // inputs it can handle.
    const std::regex reference("Java Version: ([0-9_.]*).*?\n");
    // The dot matches neither \r nor \n. In "Java Version: 11\rJava Version: 12\n" the first match
    // attempt stops at \r, so the search moves on and finds 12; with "11\r\n" there is no second
    // place and the answer is "unknown". The group may be empty, which is why ", nothing numeric"
    // gives "" and not "unknown".
    for (const auto& c : cases) {
        EXPECT_EQ(tarvelund_java::javaVersionOf(c.report), c.javaVersion) << c.report.substr(0, 60);
        if (c.report.size() < 1000) {
            std::smatch match;
            auto expected = std::regex_search(c.report, match, reference) ? match[1].str()
                                                                          : std::string("unknown");
            EXPECT_EQ(expected, c.javaVersion) << c.report;
        }
    }
}

TEST(CrashReport, BodyIsOneStyledObjectWithFlatDottedEnvironmentKeys) {
    model::CrashData crash;
    crash.versionId = "1.16.5";
    crash.crashReport = "---- Crash ----\n\tJava Version: 1.8.0_51, Oracle Corporation\nend\n";
    crash.crashReportFile = "/tmp/crash.txt";
    auto body = tarvelund_java::buildCrashReport(crash);

    auto value = parse(body);
    // jsoncpp returns member names sorted, so this compares the set of names and not the order in
    // which they were added.
    EXPECT_EQ(value.getMemberNames(),
              (std::vector<std::string>{"environment", "product", "report", "version"}));
    EXPECT_EQ(value["product"].asString(), "Tarvelund");
    EXPECT_EQ(value["version"].asString(), "1.16.5");
    EXPECT_EQ(value["report"].asString(), crash.crashReport);
    const auto& environment = value["environment"];
    // The dots belong to the key names: "java.version" is one key and not an object "java" with a
    // member.
    EXPECT_EQ(
        environment.getMemberNames(),
        (std::vector<std::string>{"java.version", "launcher.version", "os.name", "os.version"}));
    EXPECT_EQ(environment["java.version"].asString(), "1.8.0_51");
    ASSERT_TRUE(environment["launcher.version"].isInt());
    EXPECT_EQ(environment["launcher.version"].asInt(), 21);
    EXPECT_EQ(environment["os.name"].asString(), "linux");
    // regex_match has to cover the whole text: 6.1 passes, while 6.1.0 or a suffix after the
    // number fails.
    EXPECT_TRUE(
        std::regex_match(environment["os.version"].asString(), std::regex("[0-9]+\\.[0-9]+")))
        << environment["os.version"].asString();

    // jsoncpp's styled form: tab indentation and a final line break.
    EXPECT_EQ(body.substr(0, 3), "{\n\t");
    EXPECT_EQ(body.back(), '\n');
    EXPECT_EQ(body.find("\"environment\""), 3u);
}

TEST(CrashReport, AnyReportTextIsCarriedUnchanged) {
    model::CrashData crash;
    // The nul is appended as a character, because a string literal converted to std::string would
    // end at it.
    crash.crashReport = std::string("quote \" backslash \\ nul ") + '\0' + " end \xc3\xa9";
    auto value = parse(tarvelund_java::buildCrashReport(crash));
    EXPECT_EQ(value["report"].asString(), crash.crashReport);
    EXPECT_EQ(value["environment"]["java.version"].asString(), "unknown");
    EXPECT_EQ(value["version"].asString(), "");
}

}  // namespace
