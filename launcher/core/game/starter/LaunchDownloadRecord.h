#pragma once
// How one Java launch shows in the downloads model: a Download record linked
// to its game instance by an id "JavaGameDownload<n>" (n counts up per
// process from 0), with its progress written while files are checked,
// downloaded and unpacked.
//
// Threads: any; every call takes the game-instances store and, inside it, the
// downloads store (always in that order). A missing instance changes nothing.

#include "launcher/core/model/ModelEnums.h"

#include <cstdint>

namespace tarvelund_java {

class LaunchDownloadRecord {
public:
    explicit LaunchDownloadRecord(std::uint32_t instanceId) : instanceId_(instanceId) {}

    // Gives the instance a download id (once) and a Preparing record.
    void registerDownload();
    // progress from 0 to 1; the byte texts are total x progress and total.
    void updateDownload(double progress, std::uint64_t totalBytes, model::DownloadState state);
    // Ends the record (progress 1) and sets the instance Running on success,
    // LaunchFailed otherwise.
    void finishDownload(model::DownloadState state);

    // done / total mapped onto the second half of the progress; 0.5 while the
    // total is 0.
    static double downloadProgress(std::uint64_t done, std::uint64_t total);

private:
    std::uint32_t instanceId_;
};

}  // namespace tarvelund_java
