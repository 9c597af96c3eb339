#pragma once
// The crash report body sent to the crash-report service. Pure functions; any
// thread.

#include <cstdint>
#include <string>

#include "common/src/reflection/Reflection.h"
#include "launcher/core/model/GameInstances.h"

namespace tarvelund_java {

struct CrashReportEnvironment {
    std::string osVersion;              // "os.version"
    std::string osName;                 // "os.name"
    std::string javaVersion;            // "java.version"
    std::int32_t launcherVersion = -1;  // "launcher.version"
};

struct CrashReportSubmission {
    std::string product = "Tarvelund";
    std::string version;
    std::string report;
    CrashReportEnvironment environment;
};

// The profiles-file format number a newly built launcher-version record carries.
constexpr std::int32_t kLauncherFormatVersion = 21;

// The Java version named on the report's first "Java Version: " line that ends
// in a line break: the digits, underscores and dots right after it (possibly
// none); "unknown" when there is no such line.
std::string javaVersionOf(const std::string& reportText);

// The submission for a crash, with this machine's facts.
CrashReportSubmission makeCrashReportSubmission(const model::CrashData& crash);

// The submission as one styled JSON object, its members in key order and the
// environment's dotted keys flat; never fails.
std::string toCrashReportBody(const CrashReportSubmission& submission);

std::string buildCrashReport(const model::CrashData& crash);

}  // namespace tarvelund_java

// The service files the environment under dotted keys of one flat object.
template <>
struct reflection::RecordDescription<tarvelund_java::CrashReportEnvironment> {
    using Base = void;
    static constexpr auto fields() {
        using Environment = tarvelund_java::CrashReportEnvironment;
        return std::tuple{
            ::reflection::makeField("os.version", &Environment::osVersion),
            ::reflection::makeField("os.name", &Environment::osName),
            ::reflection::makeField("java.version", &Environment::javaVersion),
            ::reflection::makeField("launcher.version", &Environment::launcherVersion)};
    }
};

VANTOR_REFLECT_RECORD(tarvelund_java::CrashReportSubmission, product, version, report, environment)
