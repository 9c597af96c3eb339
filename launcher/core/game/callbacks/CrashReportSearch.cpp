/*
 * Searches captured output for a crash marker, resolves the path printed after it and loads the
 * file if it lies where that marker allows. findCrashReport walks the output and calls
 * tryReadCrashReport for each marker, which puts the path through isAcceptable and then readUpTo.
 * Its three-way answer steers the walk: a named path ends it, while an absent or refused one lets
 * it go on to later output.
 */
#include "launcher/core/game/callbacks/CrashReportSearch.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "common/src/utils/filesystem/file_status.h"
#include "common/src/utils/filesystem/text_mode.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/text/StringUtils.h"

namespace tarvelund_java {
namespace {

using vantor::filesystem::path;

// True when `inner` lies below `outer` (both canonical).
bool isBelow(const path& outer, const path& inner) {
    const auto& outerParts = outer.components();
    const auto& innerParts = inner.components();
    // Whole components are compared, so "crash-reports-old" is not below "crash-reports", and the
    // strict size test excludes the folder itself. That test must come before std::equal, which
    // reads as many inner components as `outer` has.
    return !outer.empty() && outer.root() == inner.root() &&
           innerParts.size() > outerParts.size() &&
           std::equal(outerParts.begin(), outerParts.end(), innerParts.begin());
}

bool isRuntimeErrorLogName(const std::string& name) {
    return name.starts_with("hs_err_pid") && name.ends_with(".log");
}

// Where the marker's report may lie: the game's own reports below the game
// folder's "crash-reports", the runtime's error log directly in the game folder.
bool isAcceptable(const path& gameFolder, std::string_view marker, const path& report) {
    if (marker == kGameCrashMarker) {
        return isBelow(gameFolder / "crash-reports", report);
    }
    // Comparing the direct parent rules out subfolders: "hs_err_pid42.log" is accepted in the game
    // folder but not in one of its subfolders.
    return report.parent_path() == gameFolder && isRuntimeErrorLogName(report.filename());
}

std::error_code readUpTo(vantor::filesystem::base_filesystem& filesystem, const path& file,
                         std::string& text) {
    std::error_code failure;
    auto size = filesystem.file_size(file, failure);
    if (failure) {
        return failure;
    }
    // A file of exactly the limit is still loaded whole.
    if (size <= kCrashReportLimit) {
        return vantor::filesystem::load_file(filesystem, file, text);
    }
    LOG_BREADCRUMB(Warning, file) << "The crash report at " << file << " has " << size
                                  << " bytes; only the first " << kCrashReportLimit << " are read";
    auto handle = filesystem.open_file(file, "r", failure);
    if (!handle) {
        return failure;
    }
    std::string read;
    bool ok = filesystem.read_file(handle, read, kCrashReportLimit, failure);
    // Closing gets its own error code so that it can't overwrite the failure from the read, which
    // is returned below.
    std::error_code ignored;
    filesystem.close_file(handle, ignored);
    if (!ok) {
        return failure;
    }
    // The limit counts the bytes as read from the file, before this normalization.
    vantor::filesystem::normalize_text_read(read);
    text = std::move(read);
    return {};
}

}  // namespace

// `text` and `reportPath` are written only once a path has been accepted, so an absent or refused
// marker leaves the caller's values as they were.
CrashMarker tryReadCrashReport(vantor::filesystem::base_filesystem& filesystem,
                               const path& gameDirectory, const std::string& element,
                               std::string_view marker, std::string& text, path& reportPath) {
    auto at = element.find(marker);
    if (at == std::string::npos) {
        return CrashMarker::Absent;
    }
    // For "<marker>/g/crash-reports/a.txt\nnext", `start` is just past the marker and `end` is at
    // the line break, so `named` is "/g/crash-reports/a.txt". Without a line break the path runs
    // to the end of the element.
    auto start = at + marker.size();
    auto end = element.find('\n', start);
    auto named = utils::trim(std::string_view(element).substr(
        start, end == std::string::npos ? std::string::npos : end - start));
    // A marker without a path still ends the search, with nothing read.
    if (named.empty()) {
        return CrashMarker::Named;
    }

    std::error_code failure;
    // Both sides are made canonical so that a symbolic link in either spelling doesn't spoil the
    // comparison. A relative name is resolved against the game directory. `failure` is not
    // examined; an empty path is what leads to refusal below.
    auto gameFolder = filesystem.weakly_canonical(gameDirectory, failure);
    // The part of the path that does not exist yet is appended as written, so
    // its ".." must not count as a way out.
    auto report =
        filesystem
            .weakly_canonical(filesystem.absolute(path::from_native(named), gameDirectory, failure),
                              failure)
            .lexically_normal();
    bool climbs = std::find(report.components().begin(), report.components().end(), "..") !=
                  report.components().end();
    if (gameFolder.empty() || report.empty() || climbs ||
        !isAcceptable(gameFolder, marker, report)) {
        LOG_BREADCRUMB(Error, file) << "Ignoring the crash report named outside the game folder: "
                                    << path::from_native(named);
        return CrashMarker::Refused;
    }

    // Set before reading, so an unreadable file still reports its path, with empty text.
    reportPath = report;
    if (auto error = readUpTo(filesystem, report, text)) {
        text.clear();
        LOG_BREADCRUMB(Error, file)
            << "Couldn't read crash report at ####" << report << "#### - " << error.message();
        REPORT_EVENT(Error) << "Failed to read crash report";
    }
    return CrashMarker::Named;
}

CrashReportFound findCrashReport(vantor::filesystem::base_filesystem& filesystem,
                                 const path& gameDirectory, const std::deque<std::string>& output) {
    // Plain output is kept line by line, so the runtime's two-line marker is
    // also looked for across a line and the next.
    const auto firstLine = kRuntimeCrashMarker.substr(0, kRuntimeCrashMarker.find('\n'));
    CrashReportFound result;
    auto look = [&](const std::string& element, std::string_view marker) {
        const CrashMarker seen = tryReadCrashReport(filesystem, gameDirectory, element, marker,
                                                    result.text, result.path);
        // A refused marker still counts as found, and stays so when the rest of the output holds
        // nothing better.
        result.found = result.found || seen != CrashMarker::Absent;
        return seen == CrashMarker::Named;
    };
    for (auto element = output.begin(); element != output.end(); ++element) {
        for (auto marker : {kGameCrashMarker, kRuntimeCrashMarker}) {
            if (look(*element, marker)) {
                return result;
            }
        }
        // With plain output, one element ends in "saved as:" and the next is "#
        // /g/hs_err_pid42.log"; joined by a line break they contain the full two-line marker. The
        // end check comes first because `next` is dereferenced only after it.
        auto next = std::next(element);
        if (next != output.end() && element->ends_with(firstLine) &&
            look(*element + "\n" + *next, kRuntimeCrashMarker)) {
            return result;
        }
    }
    return result;
}

}  // namespace tarvelund_java
