#pragma once
// In a sanitizer build the extension's code is instrumented, and WebKit's
// web processes are not: they must load the sanitizer runtimes first. The
// web processes inherit this process's environment, which this sets once
// (without leak checks there: WebKit's caches are not ours). Nothing in a
// plain build.

namespace bridge_page_test {

void prepareWebProcessEnvironment();

}  // namespace bridge_page_test
