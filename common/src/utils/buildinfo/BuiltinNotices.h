#pragma once
// The notices of the libraries this build is linked with, taken from the
// system's packages when the build is configured (BuiltinNotices.cpp is
// generated). Immutable; any thread.

#include <vector>

namespace buildinfo {

struct BuiltinNotice {
    const char* name;
    const char* version;
    const char* url;
    const char* license;
};

const std::vector<BuiltinNotice>& builtinCommonNotices();
const std::vector<BuiltinNotice>& builtinNetworkNotices();
const std::vector<BuiltinNotice>& builtinLauncherNotices();

}  // namespace buildinfo
