/*
 * Publishes product manifests and release manifests on the loopback service and checks which
 * release a ManifestFetcher accepts. entry() serves a release manifest and returns the product
 * manifest's entry for it, publishProduct() serves the product manifest at the address the fetcher
 * will compute, and fetch() then runs one refresh and returns the resulting map and version. The
 * product manifest states the size and SHA-1 of each release manifest, and both have to match
 * before the release is taken.
 */
#include "launcher/core/product/ManifestFetcher.h"

#include "tests/launcher/core/product/ProductFixture.h"

namespace {

using controller::tarvelund_quellmar::FetchParameters;
using controller::tarvelund_quellmar::ManifestFetcher;
using controller::tarvelund_quellmar::ReleaseMap;

class ManifestFetcherTest : public product_test::ProductFixture {
protected:
    FetchParameters parameters() {
        FetchParameters p;
        p.productId = "quellmar";
        p.netQueue = queue_;
        p.productsUrl = service_.httpUrl("/v1/products");
        return p;
    }

    // Digest and size are computed from the served text, so an untouched entry is accepted. Tests
    // that want a refusal overwrite one of the two in the returned value.
    Json::Value entry(const std::string& version, const std::string& text, int progress) {
        const std::string route = "/manifests/" + version + ".json";
        service_.serveBytes(route, text, "application/json");
        Json::Value e;
        e["availability"]["progress"] = progress;
        e["manifest"]["sha1"] = vashel::sha1Hex(text);
        // The size is converted explicitly because Json::Value has no constructor for every
        // integer type that std::size_t may be.
        e["manifest"]["size"] = Json::UInt64(text.size());
        e["manifest"]["url"] = service_.httpUrl(route);
        e["version"]["name"] = version;
        return e;
    }

    void publishProduct(const Json::Value& product) {
        const FetchParameters p = parameters();
        const std::string address =
            controller::tarvelund_quellmar::productManifestAddress(p, "quellmar-beta");
        // Cutting off the service's own base URL leaves the path, which is what the service
        // registers content by.
        const std::string route = address.substr(service_.httpUrl("").size());
        service_.serveBytes(route, Json::writeString(Json::StreamWriterBuilder(), product),
                            "application/json");
    }

    ReleaseMap fetch(const FetchParameters& p, std::string& version) {
        ManifestFetcher fetcher(p);
        fetcher.refresh();
        ReleaseMap map = fetcher.releases.get();
        version = fetcher.version.get();
        return map;
    }
};

TEST_F(ManifestFetcherTest, TheAddressHashesComponentPlatformAndChannel) {
    // parameters() sets neither platform nor channel, so the expected text also fixes the
    // defaults: windows-x64 and release.
    const FetchParameters p = parameters();
    EXPECT_EQ(controller::tarvelund_quellmar::productManifestAddress(p, "quellmar-beta"),
              service_.httpUrl("/v1/products/quellmar-beta/") +
                  vashel::sha1Hex("quellmar-beta_windows-x64_release") + "/windows-x64.json");
}

TEST_F(ManifestFetcherTest, OnlyTheMainComponentsVerifiedReleaseBecomesTheEntry) {
    const std::string one = releaseText({{"game.bin", {"one"}}});
    const std::string other = releaseText({{"tool.bin", {"other"}}});
    // Version 0.9 stands at progress 50 and must lose to 1.0 at 100. The entry of zz-extra is
    // complete and has a higher version, yet must not appear in the map.
    Json::Value product;
    product["quellmar-beta"].append(entry("0.9", one, 50));
    product["quellmar-beta"].append(entry("1.0", one, 100));
    product["zz-extra"].append(entry("7.0", other, 100));
    publishProduct(product);
    int fetched = 0;
    FetchParameters p = parameters();
    p.onFetched = [&](const ReleaseMap&) { ++fetched; };
    std::string version;
    const ReleaseMap map = fetch(p, version);
    EXPECT_EQ(version, "1.0");
    ASSERT_EQ(map.size(), 1u);
    // The map is keyed by the product id, not by the component name quellmar-beta under which the
    // manifest lists the release.
    EXPECT_EQ(map.at("quellmar").version, "1.0");
    EXPECT_EQ(map.at("quellmar").release.files.count(vantor::filesystem::path("game.bin")), 1u);
    EXPECT_EQ(fetched, 1);
}

TEST_F(ManifestFetcherTest, AReleaseManifestThatIsNotTheOneVouchedForIsRefused) {
    const std::string one = releaseText({{"game.bin", {"one"}}});
    Json::Value product;
    Json::Value e = entry("1.0", one, 100);
    e["manifest"]["sha1"] = vashel::sha1Hex("something else");
    product["quellmar-beta"].append(e);
    publishProduct(product);
    std::string version;
    EXPECT_TRUE(fetch(parameters(), version).empty());
    // The version comes from the product manifest, so it is known even when the release manifest
    // is refused. Without an entry for the component, as below, it is empty.
    EXPECT_EQ(version, "1.0");

    Json::Value missing;
    missing["other"].append(entry("1.0", one, 100));
    publishProduct(missing);
    EXPECT_TRUE(fetch(parameters(), version).empty());
    EXPECT_EQ(version, "");
}

TEST_F(ManifestFetcherTest, ASizeThatDiffersAloneRefusesTheRelease) {
    const std::string one = releaseText({{"game.bin", {"one"}}});
    const std::uint64_t size = one.size();
    // The SHA-1 matches each time; only the size the product manifest gives differs.
    for (const std::uint64_t vouched : {size + 1, size - 1, std::uint64_t{0}, size}) {
        SCOPED_TRACE(vouched);
        Json::Value product;
        Json::Value e = entry("1.0", one, 100);
        e["manifest"]["size"] = Json::UInt64(vouched);
        product["quellmar-beta"].append(e);
        publishProduct(product);
        std::string version;
        const ReleaseMap map = fetch(parameters(), version);
        EXPECT_EQ(version, "1.0");
        EXPECT_EQ(map.size(), vouched == size ? 1u : 0u);
    }
}

TEST_F(ManifestFetcherTest, PendingUpdatesAreRoundedTowardZero) {
    using controller::tarvelund_quellmar::makePendingUpdate;
    EXPECT_EQ(makePendingUpdate(2097152, false).changeInMB, 2);
    // -1048577 bytes is just beyond -1 MB of 1048576 bytes. Rounding down would give -2; cutting
    // off the fraction gives -1.
    EXPECT_EQ(makePendingUpdate(-1048577, true).changeInMB, -1);
    EXPECT_TRUE(makePendingUpdate(5, true).isRepair);
}

}  // namespace
