#include "launcher/core/game/crash/CrashReport.h"

#include "common/src/reflection/Json.h"

#include "launcher/core/game/crash/OperatingSystem.h"

namespace tarvelund_java {

std::string javaVersionOf(const std::string& reportText) {
    // The same answer as searching for "Java Version: ([0-9_.]*).*?\n" with an
    // ECMAScript regex, without a backtracking engine's recursion depth, which a
    // long report line could exhaust.
    static const std::string marker = "Java Version: ";
    for (auto at = reportText.find(marker); at != std::string::npos;
         at = reportText.find(marker, at + 1)) {
        auto begin = at + marker.size();
        auto end = reportText.find_first_not_of("0123456789_.", begin);
        if (end == std::string::npos) {
            continue;
        }
        // "." stops at either line terminator; only a line feed ends the match.
        auto terminator = reportText.find_first_of("\r\n", end);
        if (terminator != std::string::npos && reportText[terminator] == '\n') {
            return reportText.substr(begin, end - begin);
        }
    }
    return "unknown";
}

CrashReportSubmission makeCrashReportSubmission(const model::CrashData& crash) {
    CrashReportSubmission submission;
    submission.version = crash.versionId;
    submission.report = crash.crashReport;
    submission.environment.osVersion = operatingSystemVersion();
    submission.environment.osName = operatingSystemName();
    submission.environment.javaVersion = javaVersionOf(crash.crashReport);
    submission.environment.launcherVersion = kLauncherFormatVersion;
    return submission;
}

std::string toCrashReportBody(const CrashReportSubmission& submission) {
    return reflection::toJson(submission).toStyledString();
}

std::string buildCrashReport(const model::CrashData& crash) {
    return toCrashReportBody(makeCrashReportSubmission(crash));
}

}  // namespace tarvelund_java
