#pragma once
// Reports what a JSON read collected: each problem as a breadcrumb (or a
// plain line once the allowance of error breadcrumbs is used up) and one
// event when the read failed. Runs on the reading thread.

#include "common/src/reflection/ErrorContext.h"

#include <string>

namespace sentry {

// Unknown-key problems are Warning breadcrumbs and do not fail the read;
// every other problem fails it and is an Error breadcrumb while fewer than
// `maxErrorBreadcrumbs` were recorded, else a plain Error line. A failed read
// sends the event "Failed json parsing". Returns whether the read succeeded.
bool reportJsonErrors(const reflection::ErrorContext& context, const std::string& documentName,
                      int maxErrorBreadcrumbs);

}  // namespace sentry
