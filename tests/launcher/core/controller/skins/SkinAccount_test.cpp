/*
 * Tests the skin manager's account side against a loopback server: reading the active skin and the
 * capes, and activating a skin with its cape. The fixture selects a user with a token and then
 * builds the manager; a test registers answers by path, calls the manager, waits for the future
 * and inspects which requests arrived and in what order. Answers and failures are cached, so
 * request counts show whether the server was asked again, and the fixture's clock is advanced to
 * let entries expire. One plain test checks the multipart body byte for byte.
 */
#include "tests/launcher/core/controller/skins/SkinFixture.h"

#include "common/src/utils/encoding/Base64.h"
#include "launcher/core/controller/MultipartBody.h"

namespace skins_test {
namespace {

using model::tarvelund_java::Skin;
using vantor::test::LoopbackRequest;
using vantor::test::LoopbackResponse;

// A profile id of 32 hexadecimal digits without dashes, also used to build the paths the server
// answers.
const std::string kProfile = "0123456789abcdef0123456789abcdef";
const std::string kBase = "/api/user/profile/" + kProfile;

// The first entry is selected but deleted, so taking simply the first selected one would yield
// "old" instead of "t1". The second carries an unknown "extra" field, which must not spoil the
// list.
std::string skinList(const std::string& textureUrl) {
    return R"([{"id":"s0","url":"http://unused","selected":true,"deleted":true,"textureId":"old"},)"
           R"({"id":"s1","type":"skin","url":")" +
           textureUrl +
           R"(","visible":true,"profileId":"p","textureId":"t1","selected":true,"deleted":false,)"
           R"("metadata":{"model":"slim"},"version":2,"extra":"new"}])";
}

class SkinAccountTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        // The user has to be selected before requests are made, since the token is taken from
        // there.
        selectUser("token-xyz");
        makeManager();
    }

    std::size_t requestsBelow(const std::string& prefix) const {
        std::size_t count = 0;
        for (const auto& request : service.requests()) {
            count += request.path.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(SkinAccountTest, TheActiveSkinIsTheSelectedOneWithItsTextureAndCape) {
    service.serveBytes(kBase + "/skins", skinList(service.httpsUrl("/textures/t1")), "text/plain");
    // The length is given because the bytes contain a zero, at which a plain literal would end.
    service.serveBytes("/textures/t1", std::string("\x89PNG\x00\x01", 6));
    service.serveBytes(
        kBase + "/cape",
        R"([{"id":"c1","selected":false},{"id":"c2","selected":true,"deleted":false}])");
    auto result = manager->getActiveSkin(kProfile).get();
    ASSERT_FALSE(result.failed()) << *result.error();
    const Skin& skin = *result.value();
    EXPECT_TRUE(skin.slim);
    EXPECT_EQ(skin.textureId, "t1");
    EXPECT_EQ(skin.skinImage,
              "data:image/png;base64," + encoding::encodeBase64(std::string("\x89PNG\x00\x01", 6)));
    EXPECT_EQ(skin.capeId, "c2");
    // The skin comes from the account and matches neither a stored custom skin nor a default one,
    // so it has no id.
    EXPECT_TRUE(skin.id.empty());

    for (const auto& request : service.requests()) {
        if (request.path == "/textures/t1") {
            // The token goes to the profile requests only; the texture is fetched without it.
            EXPECT_EQ(request.header("Authorization"), "");
        } else {
            EXPECT_EQ(request.header("Authorization"), "Bearer token-xyz") << request.path;
            EXPECT_EQ(request.header("Charset"), "utf-8");
        }
    }
    // Answered from the cache.
    const auto before = service.requests().size();
    EXPECT_EQ(manager->getActiveSkin(kProfile).get().value()->capeId, "c2");
    EXPECT_EQ(service.requests().size(), before);
}

TEST_F(SkinAccountTest, AFailedSkinsRequestIsRetriedThenCachedForAMinute) {
    service.serveStatus(kBase + "/skins", 500, "down");
    auto first = manager->getActiveSkin(kProfile).get();
    EXPECT_EQ(*first.error(), "SKINS_REQUEST_FAILED");
    // One attempt and three retries.
    EXPECT_EQ(service.requestCount(kBase + "/skins"), 4u);

    // At exactly 60 s the failure still comes from the cache, marked by its "Cached: " prefix, and
    // no request is sent. One second later it has expired and four new attempts bring the count to
    // 8.
    advanceClock(std::chrono::seconds(60));
    EXPECT_EQ(*manager->getActiveSkin(kProfile).get().error(), "Cached: SKINS_REQUEST_FAILED");
    EXPECT_EQ(service.requestCount(kBase + "/skins"), 4u);

    advanceClock(std::chrono::seconds(1));
    EXPECT_EQ(*manager->getActiveSkin(kProfile).get().error(), "SKINS_REQUEST_FAILED");
    EXPECT_EQ(service.requestCount(kBase + "/skins"), 8u);
}

// The first two ids have 32 digits and differ only in the eighth, 0 against 1, which turns the
// default from "corin" to "mira". The "a" and "A" show that both cases are accepted. The third id
// also has the 1 but only 30 digits, and gets "corin".
TEST_F(SkinAccountTest, WithoutASelectedSkinTheProfileIdChoosesTheDefault) {
    struct Case {
        std::string profileId;
        const char* expected;
    };
    const Case cases[] = {
        {"0000000"
         "0"
         "0000000"
         "a"
         "0000000"
         "A"
         "0000000"
         "0",
         "corin"},
        {"0000000"
         "1"
         "0000000"
         "a"
         "0000000"
         "A"
         "0000000"
         "0",
         "mira"},
        {"0000000"
         "1"
         "0000000"
         "a"
         "0000000"
         "A"
         "000000",
         "corin"},
    };
    for (const auto& c : cases) {
        const std::string base = "/api/user/profile/" + c.profileId;
        service.serveBytes(base + "/skins", "[]");
        service.serveBytes(base + "/cape", R"([{"id":"c9","selected":true}])");
        auto result = manager->getActiveSkin(c.profileId).get();
        ASSERT_FALSE(result.failed()) << c.profileId << ": " << *result.error();
        EXPECT_EQ(result.value()->id, c.expected) << c.profileId;
        // The cape is looked up separately, so a default skin still comes with the account's
        // selected cape.
        EXPECT_EQ(result.value()->capeId, "c9");
    }
}

TEST_F(SkinAccountTest, CapesComeWithTheirPicturesOrFailAsAWhole) {
    service.serveBytes(kBase + "/cape", "[{\"id\":\"c1\",\"alias\":\"One\",\"url\":\"" +
                                            service.httpsUrl("/capes/1") +
                                            "\"},{\"id\":\"c2\",\"alias\":\"Two\",\"url\":\"" +
                                            service.httpsUrl("/capes/2") + "\"}]");
    service.serveBytes("/capes/1", "one");
    service.serveBytes("/capes/2", "two");
    auto result = manager->getCapes(kProfile).get();
    ASSERT_FALSE(result.failed()) << *result.error();
    ASSERT_EQ(result.value()->capes.size(), 2u);
    EXPECT_EQ(result.value()->capes[1].alias, "Two");
    EXPECT_EQ(result.value()->capes[1].capeImage,
              "data:image/png;base64," + encoding::encodeBase64("two"));

    // Another profile, because the answer for the first one is cached by now.
    const std::string other = "fedcba9876543210fedcba9876543210";
    const std::string otherBase = "/api/user/profile/" + other;
    service.serveBytes(otherBase + "/cape",
                       "[{\"id\":\"c1\",\"url\":\"" + service.httpsUrl("/capes/1") +
                           "\"},{\"id\":\"c2\",\"url\":\"" + service.httpsUrl("/capes/missing") +
                           "\"},{\"id\":\"c3\",\"url\":\"" + service.httpsUrl("/capes/2") + "\"}]");
    // The second of three pictures is missing: the whole list fails, naming that cape, and the two
    // pictures that can be had are not handed out. The failure is cached like an answer.
    EXPECT_EQ(*manager->getCapes(other).get().error(), "Failed to retrieve cape: c2");
    EXPECT_EQ(*manager->getCapes(other).get().error(), "Cached: Failed to retrieve cape: c2");

    // An id with dashes passes the check on profile ids; what fails here is the list, whose only
    // entry has no url.
    const std::string third = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
    service.serveBytes("/api/user/profile/" + third + "/cape", R"([{"id":"c1","extra":1}])");
    EXPECT_EQ(*manager->getCapes(third).get().error(), "Failed to deserialize profile cape list");
}

// A part without file details gets only its name; one with them also gets a filename and a type.
// An empty value still takes its own line, hence the three line breaks after "model". The boundary
// is quoted in the header but written bare in the body.
TEST(MultipartBody, IsWrittenByteForByteWithTheBoundaryQuotedOnlyInTheContentType) {
    const std::string boundary(controller::kMultipartBoundary);
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    auto request = controller::buildMultipartBody(
        "https://host/skin",
        {{"model", "", std::nullopt},
         {"file", png, controller::MultipartPart::File{"skin.png", "image/png"}}});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, vantor::net::NetRequest::Method::Put);
    EXPECT_EQ(request->headers.at("Content-Type"),
              "multipart/form-data; boundary=\"" + boundary + "\"");
    EXPECT_EQ(request->body, "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\n\r\n"
                                 "--" +
                                 boundary +
                                 "\r\nContent-Disposition: form-data; name=\"file\"; "
                                 "filename=\"skin.png\"\r\nContent-Type: image/png\r\n\r\n" +
                                 png + "\r\n--" + boundary + "--\r\n");
    // A value containing the boundary would be cut in two by the receiver, so no request is built.
    EXPECT_FALSE(controller::buildMultipartBody("https://host/skin",
                                                {{"file", "a" + boundary + "b", std::nullopt}}));
}

// Activation takes two steps: the cape is set or removed, then the picture is uploaded. The
// upload's answer is the new texture id, which goes both into the cached active skin and into the
// stored custom skin.
TEST_F(SkinAccountTest, ActivatingUploadsTheSkinAndSpreadsItsNewTextureId) {
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    Skin skin;
    skin.skinImage = "data:image/png;base64," + encoding::encodeBase64(png);
    manager->addCustomSkin(skin);
    service.handle(kBase + "/cape",
                   [](const LoopbackRequest&, LoopbackResponse& response) { response.body = ""; });
    service.serveBytes(kBase + "/skin", "T-new", "text/plain");

    auto result = manager->activateSkin(skin, kProfile).get();
    ASSERT_FALSE(result.failed()) << *result.error();

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The skin names no cape, so the current one is removed.
    EXPECT_EQ(requests[0].method, "DELETE");
    EXPECT_EQ(requests[0].path, kBase + "/cape");
    EXPECT_EQ(requests[1].method, "PUT");
    const std::string boundary(controller::kMultipartBoundary);
    EXPECT_EQ(requests[1].header("Content-Type"),
              "multipart/form-data; boundary=\"" + boundary + "\"");
    // A real multipart parser reads the two parts back.
    ASSERT_EQ(requests[1].formParts.size(), 2u);
    const auto& file = requests[1].formParts[0];
    const auto& model = requests[1].formParts[1];
    EXPECT_EQ(file.name, "file");
    EXPECT_EQ(file.filename, "skin.png");
    EXPECT_EQ(file.contentType, "image/png");
    EXPECT_EQ(file.content, png);
    EXPECT_EQ(model.name, "model");
    // Empty for the normal model; a slim skin sends "slim" here.
    EXPECT_EQ(model.content, "");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer token-xyz");

    // The active skin is answered at once, and the custom skin carries the id.
    EXPECT_EQ(manager->getActiveSkin(kProfile).get().value()->textureId, "T-new");
    EXPECT_EQ(skins().customSkins.at("skin_1").textureId, "T-new");
    // Still the two requests of the activation: asking for the active skin sent none.
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(SkinAccountTest, ACapeIsChosenBeforeASlimUploadAndAFailedCapeStopsIt) {
    Skin skin;
    skin.skinImage = "data:image/png;base64,AAAA";
    skin.slim = true;
    skin.capeId = "c2";
    service.serveBytes(kBase + "/cape/c2", "");
    service.serveBytes(kBase + "/skin", "T");
    ASSERT_FALSE(manager->activateSkin(skin, kProfile).get().failed());
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Choosing a cape is a POST to its own path and comes before the upload.
    EXPECT_EQ(requests[0].method, "POST");
    ASSERT_EQ(requests[1].formParts.size(), 2u);
    EXPECT_EQ(requests[1].formParts[1].content, "slim");

    skin.capeId = "c3";
    service.serveStatus(kBase + "/cape/c3", 403);
    EXPECT_EQ(*manager->activateSkin(skin, kProfile).get().error(), "Failed to set cape");
    // The one upload belongs to the first activation; the refused cape kept the second from being
    // sent.
    EXPECT_EQ(service.requestCount(kBase + "/skin"), 1u);
}

// Profile and cape ids become part of a request path, so values like "../../admin" or "../skin"
// are refused before one is built. The picture must be a PNG data URL with valid, non-empty
// base64. The image containing the boundary fails as an upload, yet not even the cape removal was
// sent, so the body is built ahead of both requests.
TEST_F(SkinAccountTest, BadInputSendsNothing) {
    struct Case {
        std::string profileId;
        std::string image;
        std::optional<std::string> capeId;
        const char* error;
    };
    const std::string boundaryImage =
        "data:image/png;base64," +
        encoding::encodeBase64("x" + std::string(controller::kMultipartBoundary) + "y");
    const Case cases[] = {
        {"", "data:image/png;base64,AAAA", std::nullopt, "Profile id was empty"},
        {"../../admin", "data:image/png;base64,AAAA", std::nullopt, "Invalid profile id"},
        {kProfile + "/x?", "data:image/png;base64,AAAA", std::nullopt, "Invalid profile id"},
        {kProfile, "data:image/jpeg;base64,AAAA", std::nullopt, "Invalid skin image"},
        {kProfile, "data:image/png;base64,AA!A", std::nullopt, "Invalid skin image"},
        {kProfile, "data:image/png;base64,", std::nullopt, "Invalid skin image"},
        {kProfile, boundaryImage, std::nullopt, "Failed to upload skin"},
        {kProfile, "data:image/png;base64,AAAA", "../skin", "Failed to set cape"},
    };
    for (const auto& c : cases) {
        Skin skin;
        skin.skinImage = c.image;
        skin.capeId = c.capeId;
        auto result = manager->activateSkin(skin, c.profileId).get();
        ASSERT_TRUE(result.failed()) << c.image;
        EXPECT_EQ(*result.error(), c.error) << c.profileId << " " << c.image;
    }
    EXPECT_EQ(*manager->getCapes("").get().error(), "Profile id was empty");
    // Covers the whole table at once: none of its cases reached the server.
    EXPECT_TRUE(service.requests().empty());

    // No selected user: nothing asked either.
    {
        // The block releases the accessor before the manager is asked.
        ModelDataStore<model::tarvelund_java::Users>::Accessor users;
        users.write().selectedUserId = "someone-else";
    }
    EXPECT_EQ(*manager->getActiveSkin(kProfile).get().error(), "No selected user");
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(SkinAccountTest, AGoneNetQueueIsReportedWithoutARequest) {
    // The old manager goes before the queue; the new one is then built when the queue no longer
    // exists.
    manager.reset();
    queue.reset();
    makeManager();
    EXPECT_EQ(*manager->getCapes(kProfile).get().error(), "Missing NetQueue!!");
    Skin skin;
    skin.skinImage = "data:image/png;base64,AAAA";
    // The prefix names the cape although the skin has none, since removing the current cape is the
    // first request of an activation.
    EXPECT_EQ(*manager->activateSkin(skin, kProfile).get().error(),
              "Failed to set cape: Missing NetQueue!!");
}

}  // namespace
}  // namespace skins_test
