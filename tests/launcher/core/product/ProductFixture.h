/*
 * Serves releases made up by a test and lets the test see what was fetched and what was recorded.
 * A test describes its files as FileSpec values; releaseText() serves their bytes and returns a
 * manifest with matching digests, sizes and URLs, and releaseOf() parses that text into a release.
 * Routes are built from the SHA-1 of the unpacked content, so files with equal content share one
 * route and requestsFor() needs only the content to count its fetches.
 */
#pragma once
// A loopback content service that publishes releases of a product, a folder
// to install into, and clean model stores for each test.

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/ReleasePlan.h"
#include "common/src/vashel/Sha1.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"
#include "tests/fixtures/lzma_alone/LzmaAloneEncoder.h"
#include "tests/support/TempFolder.h"

namespace product_test {

// Text of a given size that compresses, different for each seed.
inline std::string contentOf(const std::string& seed, std::size_t size) {
    // The lines carry scattered numbers: seed "job" starts with "job 0", "job 7919", "job 5831".
    // The result depends on the arguments alone, so tests can call this again instead of keeping
    // the text, and a shorter text is a prefix of a longer one with the same seed.
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        text += seed + " " + std::to_string(i * 7919 % 10007) + "\n";
    }
    text.resize(size);
    return text;
}

class ProductFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vantor::net::initNetworking());
        queue_ = vantor::net::NetQueue::create();
        install_ = folder_.at("library");
        staging_ = folder_.at("staging");
        // The stores are not members of the fixture, so what one test recorded would still be
        // there for the next if both were not emptied here.
        ModelChangeBatch<model::DownloadQueue, model::GameInstances> batch;
        batch.write<model::DownloadQueue>() = {};
        batch.write<model::GameInstances>() = {};
    }

    // Tests fill this by position: {content, false, true} is a file offered as LZMA only,
    // {content, true, false, true} an executable one offered raw.
    struct FileSpec {
        std::string content;
        bool raw = true;
        bool lzma = false;
        bool executable = false;
    };

    // Publishes the files and returns the release manifest's text.
    std::string releaseText(const std::map<std::string, FileSpec>& files,
                            const Json::Value& extra = Json::Value(Json::objectValue)) {
        Json::Value manifest;
        Json::Value& entries = manifest["files"];
        entries = Json::Value(Json::objectValue);
        for (const auto& [name, file] : files) {
            const std::string sha1 = vashel::sha1Hex(file.content);
            Json::Value& downloads = entries[name]["downloads"];
            const std::string rawRoute = "/files/" + sha1;
            service_.serveBytes(rawRoute, file.content);
            downloads["raw"]["sha1"] = sha1;
            downloads["raw"]["size"] = Json::UInt64(file.content.size());
            // A file without a raw source keeps its digest and size but gets an empty URL. The raw
            // route is served all the same, so a client that fetched it anyway would be counted by
            // requestsFor().
            downloads["raw"]["url"] = file.raw ? service_.httpUrl(rawRoute) : "";
            if (file.lzma) {
                const std::string packed = testing_support::encodeLzmaAlone(file.content);
                const std::string route = "/files/" + sha1 + ".lzma";
                service_.serveBytes(route, packed);
                // Digest and size are those of the packed bytes, although the route is named after
                // the unpacked content.
                downloads["lzma"]["sha1"] = vashel::sha1Hex(packed);
                downloads["lzma"]["size"] = Json::UInt64(packed.size());
                downloads["lzma"]["url"] = service_.httpUrl(route);
            }
            if (file.executable) {
                entries[name]["executable"] = true;
            }
        }
        // Extra entries come last and replace a file of the same name. They let a test add links,
        // directories or invalid paths that FileSpec cannot express.
        for (const auto& name : extra.getMemberNames()) {
            entries[name] = extra[name];
        }
        return Json::writeString(Json::StreamWriterBuilder(), manifest);
    }

    vashel::release releaseOf(const std::map<std::string, FileSpec>& files,
                              const Json::Value& extra = Json::Value(Json::objectValue)) {
        // What the parser prints about a deliberately bad release is captured and dropped.
        // GoogleTest allows one capture of stderr at a time, so a test must not call this while
        // capturing itself. Whether the release is valid is left for the caller to check.
        testing::internal::CaptureStderr();
        vashel::release tree = vashel::parse_release(releaseText(files, extra));
        testing::internal::GetCapturedStderr();
        return tree;
    }

    // Adds up raw and LZMA fetches over the whole test, so a second installation raises the count
    // of the first.
    std::size_t requestsFor(const std::string& content) const {
        return service_.requestCount("/files/" + vashel::sha1Hex(content)) +
               service_.requestCount("/files/" + vashel::sha1Hex(content) + ".lzma");
    }

    std::string read(const std::string& relative) const { return folder_.read(relative); }

    model::GameInstances instances() {
        ModelDataStore<model::GameInstances>::Accessor access;
        return access.read();
    }
    model::DownloadQueue downloads() {
        ModelDataStore<model::DownloadQueue>::Accessor access;
        return access.read();
    }

    vantor::filesystem::base_filesystem& fs_ = vantor::filesystem::default_filesystem();
    // Idle connections stay open longer than any test waits between two
    // requests: a connection the server closes just as the client reuses it
    // fails that one transfer, and a download job makes only one attempt.
    vantor::test::LoopbackService service_{
        vantor::test::LoopbackOptions{.threadsPerServer = 32, .keepAliveSeconds = 60}};
    // Declared after service_ and so destroyed before it: the fixture gives up its hold on the
    // queue while the service still exists.
    std::shared_ptr<vantor::net::NetQueue> queue_;
    test_support::TempFolder folder_;
    vantor::filesystem::path install_;
    vantor::filesystem::path staging_;
};

}  // namespace product_test
