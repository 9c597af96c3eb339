// The body of an "/authenticate" or "/refresh" answer read as the endpoint
// reads it and, when it reads, merged into the users model and the profiles
// file as a sign-in does (the first byte chooses "keep me logged in"). The
// profiles file written after the merge must read back: a strange answer must
// not leave a file the next start refuses.

#include <cstddef>
#include <cstdint>

#include <string>

#include "common/src/reflection/Json.h"
#include "common/src/reflection/JsonText.h"
#include "common/src/utils/processstores/ProcessStores.h"
#include "launcher/core/controller/MergeMethods.h"
#include "launcher/core/io/EndpointAPI.h"
#include "launcher/core/model/ProfilesFileData.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "tests/fuzz/support/FuzzSupport.h"

using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::ProfilesFileData;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    model::registerModelTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzing::selectFirstByte(data, size);
    if (!input) {
        return 0;
    }
    // The error reports' blacklist keeps every token read; each input starts
    // with an empty one, as each sign-in of a fresh process would.
    process_stores::resetProcessStores();
    const bool keepLoggedIn = (input->selector & 1) != 0;
    const std::string body(input->rest);
    AccountResponse answer;
    if (!EndpointAPI::parseAccountResponse(answer, body)) {
        return 0;
    }
    model::tarvelund_java::Users users;
    MergeMethods::loadEndpointUsers(users, answer, keepLoggedIn);
    LauncherProfilesFile file;
    MergeMethods::preserveEndpoint(file, answer, keepLoggedIn);
    model::tarvelund_java::Users preserved;
    MergeMethods::loadPreserved(preserved, file);

    const std::string written = reflection::writeJsonText(reflection::toJson(file));
    LauncherProfilesFile again;
    fuzzing::require(ProfilesFileData::read(again, written, "fuzz-written"),
                     "the merged profiles file does not read back:", written);
    return 0;
}
