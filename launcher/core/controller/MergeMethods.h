#pragma once
// Moves legacy account data between the profiles file's records (client
// token, authentication database, selected user), the live users model and
// the legacy authentication service's account answer. Every personal value
// moved is registered with the error reports' blacklist first.
//
// Threads: any; the functions take no lock: callers hold the write access of
// the store of the model they change. No state.

#include <string>

#include "launcher/core/model/AccountResponse.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Users.h"

namespace MergeMethods {

void loadPreserved(model::tarvelund_java::Users& users,
                   const model::tarvelund_java::LauncherProfilesFile& file);
void loadPreservedUser(model::tarvelund_java::User& user,
                       const model::tarvelund_java::AuthenticationDatabaseEntry& entry,
                       const std::string& userId);
// An answer without a user id changes nothing.
void loadEndpoint(model::tarvelund_java::User& user, const AccountResponse& answer,
                  bool keepLoggedIn);
void loadEndpointUsers(model::tarvelund_java::Users& users, const AccountResponse& answer,
                       bool keepLoggedIn);
void preserveEndpoint(model::tarvelund_java::LauncherProfilesFile& file,
                      const AccountResponse& answer, bool keepLoggedIn);
void preserveEndpointUser(model::tarvelund_java::AuthenticationDatabaseEntry& entry,
                          const AccountResponse& answer);
void ensureProductClaim(model::tarvelund_java::User& user);

}  // namespace MergeMethods
