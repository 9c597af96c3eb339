// What the launch's error sites hand the error reports: a fixed-text event
// groups all occurrences of one failure, while the line with its details
// stays a breadcrumb; a site whose line is the report sends the line itself.

#include "launcher/core/game/launch/GameFiles.h"
#include "launcher/core/game/launch/LaunchArguments.h"
#include "launcher/core/game/launch/VersionFileReaders.h"
#include "tests/common/utils/sentry/logsites/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using model::tarvelund_java::Library;
using model::tarvelund_java::LibraryDownloads;

struct Case {
    const char* name;
    std::function<void()> site;
    // The event's text after its header.
    std::string event;
    // Where the line's details went: an Error breadcrumb, or nowhere but the log.
    std::string errorBreadcrumb;
};

std::vector<std::string> errorBreadcrumbs(const RecordingReceiver& receiver) {
    std::vector<std::string> messages;
    for (const auto& breadcrumb : receiver.breadcrumbs()) {
        if (breadcrumb.level == 3) {
            messages.push_back(breadcrumb.message);
        }
    }
    return messages;
}

TEST(LaunchErrorReports, EachSiteSendsOneEventOfItsKind) {
    const std::vector<Case> cases = {
        {"library without url",
         [] {
             Library library;
             library.name = "org.example:lib:1.0";
             library.downloads = LibraryDownloads{};
             library.downloads->artifact.size = 1;
             library.downloads->artifact.sha1 = "abc";
             tarvelund_java::readLibraries(library);
         },
         "Failed to extract url",
         "Missing 'url' on libraries[*].artifact (should be string) in library "
         "org.example:lib:1.0"},
        {"coordinates without version",
         [] { tarvelund_java::GameLibrary::toPath("org.example:lib", ""); },
         "Invalid library coordinates", "Invalid library coordinates 'org.example:lib'"},
        {"no libraries",
         [] {
             std::vector<Library> none;
             launch::filterLibraries(model::tarvelund_java::TarvelundJavaConfiguration("custom"),
                                     none, {"linux", "6.1", "x86_64"});
         },
         "No libraries?!", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReceiver receiver;
        c.site();
        const auto events = receiver.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0].starts_with("[Error: ")) << events[0];
        EXPECT_TRUE(events[0].ends_with(")] " + c.event)) << events[0];
        const auto details = errorBreadcrumbs(receiver);
        if (c.errorBreadcrumb.empty()) {
            EXPECT_TRUE(details.empty()) << ::testing::PrintToString(details);
        } else {
            ASSERT_EQ(details.size(), 1u) << ::testing::PrintToString(details);
            EXPECT_NE(details[0].find("] " + c.errorBreadcrumb), std::string::npos) << details[0];
        }
    }
}

}  // namespace
