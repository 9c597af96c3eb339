// The bootstrap's start: the input up to the first empty line is its command
// line (one argument a line), the rest the text of "launcher_settings.json"
// and of a component's ".version" file. Folders the options name are made in
// a file system held in memory; only the default temporary folder, which is
// checked for privacy on disk, lies in a real scratch folder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <json/value.h>

#include "application/bootstrap/BootstrapContext.h"
#include "application/bootstrap/UpdateConfiguration.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "tests/fuzz/support/FuzzSupport.h"

namespace {

namespace fs = vantor::filesystem;

// Folders are remembered; every file reads as the given text.
class MemoryFilesystem final : public fs::base_filesystem {
public:
    // The one text stands for the content of whatever file is opened, so settings and version
    // reads see the same bytes.
    MemoryFilesystem(std::string text, fs::path scratch)
        : text_(std::move(text)), scratch_(std::move(scratch)) {}

    bool exists(const fs::path& p, std::error_code& ec) override {
        ec.clear();
        // Folders are stored and looked up in normal form, so "/app/x/../y" finds a folder made as
        // "/app/y".
        return folders_.count(p.lexically_normal()) != 0;
    }
    // Only folders made through create_directory are found. A file path gives not_found here even
    // though open_file would open it.
    fs::file_status status(const fs::path& p, std::error_code& ec) override {
        ec.clear();
        fs::file_status st;
        st.type = folders_.count(p.lexically_normal()) != 0 ? fs::file_type::directory
                                                            : fs::file_type::not_found;
        return st;
    }
    fs::path temp_directory_path(std::error_code& ec) override {
        ec.clear();
        return scratch_;
    }
    fs::path current_path(std::error_code& ec) override {
        ec.clear();
        return current_;
    }
    bool set_current_path(const fs::path& p, std::error_code& ec) override {
        ec.clear();
        current_ = p;
        return true;
    }
    // Making a folder that is already there succeeds again, and a missing parent is neither needed
    // nor added.
    bool create_directory(const fs::path& p, std::error_code& ec) override {
        ec.clear();
        folders_.insert(p.lexically_normal());
        return true;
    }
    // Agrees with what open_file delivers for the same path, so a caller that sizes its read by
    // this gets the whole text.
    std::uint64_t file_size(const fs::path&, std::error_code& ec) override {
        ec.clear();
        return text_.size();
    }
    fs::file_handle open_file(const fs::path&, const char*, std::error_code& ec) override {
        ec.clear();
        // fmemopen may refuse an empty buffer.
        return text_.empty() ? std::fopen("/dev/null", "rb")
                             : ::fmemopen(text_.data(), text_.size(), "rb");
    }
    bool close_file(fs::file_handle& handle, std::error_code& ec) override {
        ec.clear();
        if (handle != nullptr) {
            std::fclose(handle);
            // Clearing the caller's handle makes a second close do nothing instead of closing the
            // stream twice.
            handle = nullptr;
        }
        return true;
    }
    bool read_file(fs::file_handle handle, std::string& out, std::size_t maxBytes,
                   std::error_code& ec) override {
        ec.clear();
        // The string is grown to the limit to serve as the buffer, then cut to what fread
        // delivered: with maxBytes 100 and 30 bytes left, out ends up 30 long. A short read still
        // returns true, so the size of out is the only sign of the end.
        out.resize(maxBytes);
        out.resize(std::fread(out.data(), 1, maxBytes, handle));
        return true;
    }

private:
    std::string text_;
    fs::path scratch_;
    // The same folder that the facts below give as the application folder.
    fs::path current_ = fs::path::from_native("/app");
    std::set<fs::path> folders_;
};

// Made once and never destroyed, so the exit handler can still remove it.
const std::string* scratchText = nullptr;

void removeScratch() {
    // The process is already exiting, so a folder that cannot be removed is left without a report.
    std::error_code ignored;
    std::filesystem::remove_all(*scratchText, ignored);
}

const fs::path& scratchFolder() {
    // The initialiser runs on the first call only; later calls return the same folder, which all
    // inputs of the process share.
    static const fs::path folder = [] {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; otherwise the pattern would point at the root folder.
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/bootstrap-fuzz-XXXXXX";
        // mkdtemp replaces the X's inside the buffer, so from here on pattern holds the real
        // folder name.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        // Set before the handler is registered, because removeScratch dereferences it without a
        // check.
        scratchText = new std::string(pattern);
        std::atexit(removeScratch);
        return fs::path::from_native(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    // Making the folder now lets a failing mkdtemp abort at start rather than look like a crash
    // caused by an input.
    scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find("\n\n");
    // Without an empty line, end is npos and the whole input is the command line, leaving the text
    // empty.
    const std::string_view commandLine = input.substr(0, end);
    const std::string text(end == std::string_view::npos ? std::string_view()
                                                         : input.substr(end + 2));
    std::vector<std::string> arguments;
    // Running at up to and including size() keeps a last empty argument: "a\nb" gives "a" and "b",
    // while "a\n" gives "a" and "". The second condition makes an empty command line give no
    // arguments instead of one empty one.
    for (std::size_t at = 0; at <= commandLine.size() && !commandLine.empty();) {
        const std::size_t next = std::min(commandLine.find('\n', at), commandLine.size());
        arguments.emplace_back(commandLine.substr(at, next - at));
        at = next + 1;
    }

    // Built anew for each input, so folders made by one input are not seen by the next.
    MemoryFilesystem filesystem(text, scratchFolder());
    bootstrap::ProcessFacts facts;
    facts.applicationFolder = fs::path::from_native("/app");
    facts.executableName = fs::path("TarvelundQuellmarLauncher");
    bootstrap::BootstrapContext context(arguments, facts, filesystem);

    std::size_t versionOptions = 0;
    for (const auto& argument : arguments) {
        versionOptions += argument == "--nativeLauncherVersion" ? 1 : 0;
    }
    // The arguments are examined after the context was built from them: an empty command line must
    // by now have become the option and its value, and copies of the option in the input must be
    // gone. The size test comes before the index, since size() - 2 would wrap round for a shorter
    // list.
    if (versionOptions != 1 || arguments.size() < 2 ||
        arguments[arguments.size() - 2] != "--nativeLauncherVersion") {
        fuzzing::fail("the version pair is not once at the end");
    }
    // The result is dropped; the call is made only to run the code on these arguments.
    bootstrap::forwardedArguments(context);

    bootstrap::UpdatePreferences preferences;
    bootstrap::readUpdatePreferences(filesystem, context.workFolder / "launcher_settings.json",
                                     preferences);
    Json::Value root;
    bootstrap::readSettings(filesystem, context, root);
    std::string version;
    bootstrap::readComponentVersion(filesystem, context.launcherComponentFolder / ".version",
                                    version);
    // The text served as ".version" can be far longer than this, so the reader has to refuse or
    // drop the excess itself.
    if (version.size() > 128) {
        fuzzing::fail("a version text of more than 128 bytes was kept", version);
    }
    return 0;
}
