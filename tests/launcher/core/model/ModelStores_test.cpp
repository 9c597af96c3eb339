/*
 * Exercises the per-type data stores that hold the models, from default contents to change
 * notifications. Values are read and written through short-lived accessors, or through a batch
 * when two stores change together, and subscribers are expected to have run once that scope has
 * closed. The stores and the credits are reached through shared instances, so what one test writes
 * can still be there for a later test in the same process.
 */
#include "launcher/core/model/Constants.h"
#include "launcher/core/model/Credits.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/GameVersions.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/ModelInfo.h"
#include "launcher/core/model/ProductInfo.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "launcher/core/model/Skins.h"
#include "launcher/core/model/SystemInfo.h"
#include "launcher/core/model/Users.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/launcher/core/model/JsonTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace model_test;
namespace tj = model::tarvelund_java;
namespace tq = model::tarvelund_quellmar;

// What a mirror of the stores does: each store's value written as JSON.
template <typename... Ts>
std::vector<std::string> snapshotAll() {
    // The comma fold runs from left to right, so the texts follow the order of the type arguments.
    // The temporary accessors live until the whole fold ends, which means the accessors of all
    // listed stores exist at the same time.
    std::vector<std::string> texts;
    (texts.push_back(writeText(typename ModelDataStore<Ts>::Accessor().read())), ...);
    return texts;
}

TEST(ModelStores, EveryModelHasAStoreHoldingItsDefaults) {
    model::registerModelTypes();
    auto texts =
        snapshotAll<model::ModelInfo, model::DownloadQueue, tj::GameVersions, model::GameInstances,
                    model::Versions, Credits, model::Constants, tj::LauncherProfilesFile, tj::Users,
                    tq::LauncherSettings, model::SystemInfo, model::ProductInfo, tj::Skins>();
    // Ties the type list above to the name table: a model added to the table without a store in
    // this list changes the count and fails here.
    ASSERT_EQ(texts.size(), model::modelNameTable.size());
    // The positions follow the type list, where ModelInfo is first and Users is ninth, hence the
    // indexes 0 and 8.
    EXPECT_EQ(texts[0], writeText(model::ModelInfo()));
    EXPECT_EQ(texts[8], writeText(tj::Users()));
    ModelDataStore<model::ModelInfo>::Accessor info;
    EXPECT_EQ(info.read().modelNames.size(), 13u);
}

TEST(ModelStores, CreditsStoreHoldsTheProcessNotices) {
    model::registerModelTypes();
    addCredits(buildinfo::launcherLibrariesJson());
    {
        // The inner scope ends this writing accessor before a second one is opened to read the
        // result.
        ModelDataStore<Credits>::Accessor credits;
        credits.write() = Credits::instance();
    }
    ModelDataStore<Credits>::Accessor credits;
    // Compares the libraries as values and then the complete record as JSON, so both the stored
    // data and its written form must match the process-wide credits.
    EXPECT_EQ(credits.read().libraries, Credits::instance().libraries);
    EXPECT_EQ(writeText(credits.read()), writeText(Credits::instance()));
    EXPECT_EQ(credits.read().libraries.back().name, "TinyXML-2");
}

TEST(ModelStores, ReplacingAValueFromReceivedJsonNotifiesOnce) {
    model::registerModelTypes();
    // Declared before the subscription because the callback holds a reference to it. Locals are
    // destroyed in reverse order, so the subscription goes first and the list outlives it.
    std::vector<std::string> seen;
    Subscription watch = ModelDataStore<model::Versions>::instance().subscribe(
        [&](const model::Versions& versions) { seen.push_back(versions.core.name); });
    JsonErrors errors;
    auto received = readText<model::Versions>(
        R"({"core": {"name": "2.1.13827", "commit": "c", "time": "t", "updateAvailable": true,
                     "upstreamVersion": "2.1.14000"}, "availableChannels": ["release"]})",
        errors);
    EXPECT_TRUE(errors.empty());
    {
        // The value is replaced as a whole inside this scope, and the scope must close before the
        // list of notifications is checked.
        ModelDataStore<model::Versions>::Accessor accessor;
        accessor.write() = std::move(received);
    }
    // A single entry shows that replacing all members counts as one change and that subscribing
    // alone did not call the callback. The text shows that the callback received the new value.
    EXPECT_EQ(seen, std::vector<std::string>{"2.1.13827"});
}

TEST(ModelStores, SettingsLoadersChangeTwoStoresInOneBatch) {
    model::registerModelTypes();
    std::vector<std::string> order;
    // Versions subscribes first and also comes first in the batch's type list, so the order
    // expected at the end cannot be explained by either of those.
    Subscription versions = ModelDataStore<model::Versions>::instance().subscribe(
        [&](const model::Versions&) { order.push_back("versions"); });
    Subscription settings = ModelDataStore<tq::LauncherSettings>::instance().subscribe(
        [&](const tq::LauncherSettings&) { order.push_back("launcherSettings"); });
    {
        ModelChangeBatch<model::Versions, tq::LauncherSettings> batch;
        auto& loaded = batch.write<tq::LauncherSettings>();
        loaded.customChannels = {"preview"};
        // Reading through the batch returns the value written just above, before the batch has
        // ended, so one store can be filled from the pending contents of the other.
        for (const auto& channel : batch.read<tq::LauncherSettings>().customChannels) {
            batch.write<model::Versions>().availableChannels.push_back(channel);
        }
    }
    // Each store notifies once, although both were changed in the same scope, and the order
    // matches the one in which the body wrote them: settings, then versions.
    EXPECT_EQ(order, (std::vector<std::string>{"launcherSettings", "versions"}));
}

}  // namespace
