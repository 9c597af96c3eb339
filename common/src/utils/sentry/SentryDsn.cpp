/*
 * Joins the four parts of the report address into the two derived addresses once, at construction,
 * and records whether all parts were given. The scheme comes from a build macro whose absence
 * stops compilation; the other parts come from the build settings table.
 */
#include "common/src/utils/sentry/SentryDsn.h"

#include "common/src/utils/tables/BuildSettings.h"

#include <utility>

#ifndef VANTOR_ERROR_REPORT_SCHEME
#error "VANTOR_ERROR_REPORT_SCHEME must be set by the build"
#endif

namespace sentry {

SentryDsn::SentryDsn(std::string scheme, std::string publicKey, std::string host,
                     std::string project)
    : scheme(std::move(scheme)),
      publicKey(std::move(publicKey)),
      host(std::move(host)),
      project(std::move(project)) {
    // "this->" is needed: the parameters hide the members and have already been moved from.
    baseUrl = this->scheme + "://" + this->host;
    storeUrl = baseUrl + "/api/" + this->project + "/store/";
    valid = !this->scheme.empty() && !this->publicKey.empty() && !this->host.empty() &&
            !this->project.empty();
}

SentryDsn SentryDsn::fromBuildSettings() {
    tables::ErrorReportAddress address = tables::errorReportAddress();
    return SentryDsn(VANTOR_ERROR_REPORT_SCHEME, std::string(address.publicKey),
                     std::string(address.host), std::string(address.projectNumber));
}

}  // namespace sentry
