#pragma once
// A second start's request to the running launcher core to show its main
// window. Windows: the core's named event. Linux: a connection to the core's
// Unix-domain socket of that name in the user's runtime folder (one
// connection, one byte: one signal). Any thread; no state.

#include <cstdint>
#include <string>

namespace bootstrap {

enum class ReopenSignal {
    // No core listens (it has not started yet, or the channel is missing).
    NotOpened,
    Signalled,
    // Opened, but the signal could not be given; errorCode tells why.
    Failed,
};

// Opens the channel; when it opens, calls `opened` (so the caller can log
// before signalling) and signals it.
template <typename Opened>
ReopenSignal signalReopen(const std::string& name, std::uint32_t& errorCode, Opened opened);

namespace detail {
// The platform's open and signal, split so the caller's line comes between.
struct ReopenChannel {
    long long handle = -1;
};
bool openReopenChannel(const std::string& name, ReopenChannel& channel);
bool signalReopenChannel(ReopenChannel& channel, std::uint32_t& errorCode);
void closeReopenChannel(ReopenChannel& channel);
}  // namespace detail

template <typename Opened>
ReopenSignal signalReopen(const std::string& name, std::uint32_t& errorCode, Opened opened) {
    detail::ReopenChannel channel;
    if (!detail::openReopenChannel(name, channel)) {
        return ReopenSignal::NotOpened;
    }
    opened();
    const bool signalled = detail::signalReopenChannel(channel, errorCode);
    detail::closeReopenChannel(channel);
    return signalled ? ReopenSignal::Signalled : ReopenSignal::Failed;
}

}  // namespace bootstrap
