#pragma once
// The registered sensitive strings (user names, ids, tokens, private folders)
// and their replacement by "..." in everything the reports carry and in the
// log form of paths. Any thread may add and scrub at the same time; the
// blacklist owns copies of its strings.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sentry {

class SentryBlacklist {
public:
    SentryBlacklist();

    // Registers the text, and its form inside JSON text (every "\" doubled)
    // when that differs. Texts shorter than 4 bytes are never registered.
    // Returns whether the text was new.
    bool add(const std::string& text);

    // Every occurrence of every entry, in registration order, replaced by
    // "..."; a replacement is never searched again.
    std::string scrub(std::string text) const;

    std::vector<std::string> entries() const;

    // Forgets every entry; for test runners that start each test afresh.
    void clear();

private:
    using Entries = std::vector<std::string>;

    // Replaced as a whole on every registration, so a scrub only copies the
    // pointer under the lock.
    mutable std::mutex lock_;
    std::shared_ptr<const Entries> entries_;
};

}  // namespace sentry
