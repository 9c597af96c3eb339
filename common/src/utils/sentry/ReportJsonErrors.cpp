/*
 * Walks the collected problems once, logs each in the form its kind and the remaining allowance
 * call for, and sends at most one event after the loop, however many errors there were.
 */
#include "common/src/utils/sentry/ReportJsonErrors.h"

#include "common/src/utils/logging/Log.h"

namespace sentry {

bool reportJsonErrors(const reflection::ErrorContext& context, const std::string& documentName,
                      int maxErrorBreadcrumbs) {
    if (!context.hasErrors()) {
        return true;
    }
    bool failed = false;
    for (const auto& error : context.errors()) {
        const auto& [where, message] = error;
        if (error.kind == reflection::ErrorKind::UnknownKey) {
            LOG_WARNING(parsing) << documentName << ": " << where << ": " << message;
            continue;
        }
        failed = true;
        // The count is this call's own copy. With an allowance of 2 and three failing errors, two
        // become breadcrumbs and the third a plain line; with 0 all three are plain lines.
        if (maxErrorBreadcrumbs > 0) {
            LOG_BREADCRUMB(Error, parsing) << documentName << ": " << where << ": " << message;
            --maxErrorBreadcrumbs;
        } else {
            LOG_PLAIN(Error) << documentName << ": " << where << ": " << message;
        }
    }
    if (failed) {
        // An event of its own, without a log line: the lines above said it all.
        REPORT_EVENT(Error) << "Failed json parsing";
    }
    return !failed;
}

}  // namespace sentry
