#pragma once
// A table owner with one operation that writes a page model's store, then
// answers: its answer waits behind the model synchronisation. Runs on the
// table's task runner.

#include "launcher/core/controller/MethodResult.h"
#include "launcher/core/model/ControllerParams.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace test_support {

struct VersionsWriter {
    controller::MethodResult<void> addChannel(const KeyParams& params) {
        ModelDataStore<model::Versions>::Accessor versions;
        versions.write().availableChannels.push_back(params.key);
        return controller::MethodResult<void>::success();
    }
};

}  // namespace test_support
