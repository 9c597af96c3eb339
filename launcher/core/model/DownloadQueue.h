#pragma once
// The downloads model: every known download and which of them run, wait or ended.

#include "common/src/reflection/Reflection.h"
#include "launcher/core/model/ModelEnums.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model {

struct Download : reflection::ReflectedStruct {
    std::string id;
    std::uint32_t gameInstanceId = 0;
    double progress = 0.0;
    // Byte counts travel as decimal text.
    std::string currentBytes = "0";
    std::string totalBytes = "0";
    DownloadState state = DownloadState::Idle;
    DownloadIntent intent = DownloadIntent::Install;
    std::optional<std::string> error;
};

struct DownloadQueue : reflection::ReflectedStruct {
    std::map<std::string, Download> pool;
    std::vector<std::string> current;
    std::vector<std::string> queued;
    std::vector<std::string> completed;
};

}  // namespace model

VANTOR_REFLECT_RECORD(model::Download, id, gameInstanceId, progress, currentBytes, totalBytes,
                      state, intent, error)
VANTOR_REFLECT_RECORD(model::DownloadQueue, pool, current, queued, completed)
