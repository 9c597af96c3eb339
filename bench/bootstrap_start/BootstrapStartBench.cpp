// Times a bootstrap start with every component current: from starting the
// program to the core's RunLauncher being called (the recording fake core
// notes the moment), over 20 runs; prints each run and the median.
// Aim: median under 0.3 s.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/bootstrap_tree/BootstrapTree.h"
#include "tests/fixtures/content_service/ContentService.h"

namespace {

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main() {
    using vantor::test::BootstrapTree;
    vantor::test::ContentService content;
    const std::string core = BootstrapTree::readFile(FAKE_CORE);
    const auto launcher = content.publish(
        "launcher-core", "1.0",
        {{"liblauncher.so", core, false, false}, {"ui/index.html", "<html></html>", false, true}});
    const auto runtime = content.publish("jre-x64", "17",
                                         {{"bin/java", "#!/bin/sh\n", true, false},
                                          {"lib/modules", std::string(200000, 'm'), false, true}});
    content.setProduct({{"launcher-core", {launcher}}, {"jre-x64", {runtime}}});

    BootstrapTree tree(BOOTSTRAP_PROGRAM);
    tree.setEnvironment("VANTOR_UPDATE_MANIFEST_URL", content.productUrl());
    const auto timeFile = tree.path("run-launcher-time.txt");
    tree.setEnvironment("VANTOR_FAKE_CORE_TIME_FILE", timeFile.string());
    // The first start installs both components; the timed ones find them current.
    if (tree.run({}).exitCode != 0) {
        std::fprintf(stderr, "the installing start failed\n");
        return 1;
    }

    std::vector<double> seconds;
    for (int run = 0; run < 20; ++run) {
        std::filesystem::remove(timeFile);
        const long long started = monotonicNanoseconds();
        const auto result = tree.run({});
        const std::string called = BootstrapTree::readFile(timeFile);
        if (result.exitCode != 0 || called.empty()) {
            std::fprintf(stderr, "run %d failed (exit code %d)\n", run + 1, result.exitCode);
            return 1;
        }
        seconds.push_back(static_cast<double>(std::stoll(called) - started) / 1e9);
        std::printf("run %2d: %.3f s\n", run + 1, seconds.back());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = (seconds[9] + seconds[10]) / 2;
    std::printf("median start to RunLauncher: %.3f s (aim: under 0.300 s)\n", median);
    return 0;
}
