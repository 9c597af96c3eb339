/*
 * Gives the program tests values they can compare: what a folder holds, what a release should have
 * left there, and what the bootstrap logged or requested. snapshot() and expectedState() produce
 * the same map type and put the same placeholder for the release record, so a test can check an
 * installation with one equality. The ProgramTest constructor points the bootstrap at the local
 * content service and the fake core at its record file through the environment, which has to
 * happen before a test starts the program.
 */
#include "tests/application/bootstrap_program/ProgramFixture.h"

#include <sstream>

namespace bootstrap_test {

namespace fs = std::filesystem;

// A missing folder gives an empty state, not an error. Plain directories get no entry, so an empty
// one goes unnoticed in a comparison.
FolderState snapshot(const fs::path& folder) {
    FolderState state;
    if (!fs::exists(folder)) {
        return state;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).generic_string();
        // The link test comes first because is_regular_file() follows links and would take a link
        // to a file for the file itself.
        if (entry.is_symlink() || (!entry.is_regular_file() && !entry.is_directory())) {
            state[relative] = {"<other>", false};
        } else if (relative == kReleaseRecord) {
            // The release manifest's text, which the tests do not build.
            state[relative] = {kReleaseRecordContent, false};
        } else if (entry.is_regular_file()) {
            const auto perms = fs::status(entry.path()).permissions();
            state[relative] = {vantor::test::BootstrapTree::readFile(entry.path()),
                               (perms & fs::perms::owner_exec) != fs::perms::none};
        }
    }
    return state;
}

FolderState expectedState(const std::vector<vantor::test::PublishedFile>& files,
                          const std::string& version) {
    FolderState state;
    for (const auto& file : files) {
        state[file.path] = {file.content, file.executable};
    }
    state[".version"] = {version, false};
    state[kReleaseRecord] = {kReleaseRecordContent, false};
    return state;
}

std::string fakeCore(const std::string& variant) {
    return vantor::test::BootstrapTree::readFile(fs::path(FAKE_CORE_FOLDER) /
                                                 ("libfake_core_" + variant + ".so"));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    // A final newline adds no empty element: "a\nb\n" gives two lines, and empty text gives none.
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

ProgramTest::ProgramTest(const fs::path& program) : tree(program) {
    tree.setEnvironment("VANTOR_UPDATE_MANIFEST_URL", content.productUrl());
    tree.setEnvironment("VANTOR_FAKE_CORE_RECORD", recordFile().string());
}

std::string ProgramTest::log() const {
    return vantor::test::BootstrapTree::readFile(tree.workFolder() / "launcher_log.txt");
}

std::size_t ProgramTest::requestsTo(const std::string& url) const {
    std::size_t count = 0;
    for (const auto& request : content.loopback().requests()) {
        // A request counts when the URL ends with its path, as a URL ending in /a/b.json does for
        // the path /a/b.json. The size check comes first because the subtraction would wrap around
        // for a longer path.
        if (url.size() >= request.path.size() &&
            url.compare(url.size() - request.path.size(), request.path.size(), request.path) == 0) {
            ++count;
        }
    }
    return count;
}

std::vector<vantor::test::PublishedFile> ProgramTest::coreFiles(const std::string& flavour) const {
    return {
        {"liblauncher.so", fakeCore(), false, false},
        {"ui/index.html", "<html>" + flavour + "</html>", false, true},
        {"ui/pages/" + flavour + ".js", std::string(20000, 'x') + flavour, false, true},
        {"bin/helper", "#!/bin/sh\necho " + flavour + "\n", true, false},
        {"notes/empty.txt", "", false, false},
    };
}

std::vector<vantor::test::PublishedFile> ProgramTest::runtimeFiles() const {
    std::string modules;
    for (int i = 0; i < 4000; ++i) {
        // 10007 is prime, so the 4000 numbers all differ: i = 1 gives 7919 and i = 2 gives 15838 -
        // 10007 = 5831. The text is long but the same in every run.
        modules += "module-" + std::to_string(i * 7919 % 10007) + ";";
    }
    return {
        {"bin/java", "#!/bin/sh\nexit 0\n", true, false},
        {"lib/modules", modules, false, true},
        {"release", "JAVA_VERSION=\"17\"\n", false, false},
    };
}

}  // namespace bootstrap_test
