#pragma once
// The open-source notices: which libraries the running program is made of,
// with version, web address and licence text. One list per process, made on
// first use from the built-in lists; other lists (the launcher's, the
// bootstrap's) are merged into it without repeats. Merging runs on the
// thread that starts the program; reading is safe from any thread.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace buildinfo {

struct NoticeEntry {
    std::string name;
    std::string version;
    std::string url;
    std::string license;
    friend bool operator==(const NoticeEntry&, const NoticeEntry&) = default;
};

class NoticeList {
public:
    // The process's list: the common libraries, then the network libraries.
    static NoticeList& instance();

    NoticeList() = default;

    // Appends the entries of a {"libraries": [{name, version, url, license}]}
    // text whose (name, version) pair is not listed yet, in the text's order.
    // Whatever cannot be read adds nothing; nothing is reported.
    void addJson(std::string_view json);

    std::vector<NoticeEntry> libraries() const;
    // The list as a {"libraries": [...]} JSON text.
    std::string toJson() const;

private:
    mutable std::mutex mutex_;
    std::vector<NoticeEntry> libraries_;
};

// NoticeList::instance() followed by addJson.
void addCredits(std::string_view json);

// The built-in lists, JSON texts of the same form, made from the libraries
// this build is linked with.
const std::string& commonLibrariesJson();
const std::string& networkLibrariesJson();
const std::string& launcherLibrariesJson();

}  // namespace buildinfo
