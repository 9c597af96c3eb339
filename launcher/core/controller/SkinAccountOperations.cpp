// The skin manager's account API side: the requests for a profile's skins,
// capes and textures, and the three operations the skin screen calls.

#include "common/src/net/RetryHandler.h"
#include "common/src/reflection/Json.h"
#include "common/src/reflection/JsonText.h"
#include "common/src/utils/encoding/Base64.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/tables/SharedConstants.h"
#include "launcher/core/controller/ErrorTexts.h"
#include "launcher/core/controller/MultipartBody.h"
#include "launcher/core/controller/SkinJson.h"
#include "launcher/core/controller/SkinManager.h"
#include "launcher/core/model/Users.h"

#include <string_view>

namespace controller {

using namespace error_texts;

using model::tarvelund_java::Skin;
using model::tarvelund_java::Skins;
using vantor::net::NetQueue;
using vantor::net::NetRequest;

namespace {

// In milliseconds, so 20 seconds. makeRequest sets it; the skin upload is built elsewhere and gets
// it separately in activateSkin.
constexpr std::int32_t kTimeoutMs = 20000;

// The id is inserted without any escaping, which is why the operations below run commonStart
// first. `rest` brings its own leading slash: id "0a1b" with "/skins" gives the base followed by
// "/user/profile/0a1b/skins".
std::string profileUrl(const std::string& baseUrl, const std::string& profileId,
                       std::string_view rest) {
    return baseUrl + "/user/profile/" + profileId + std::string(rest);
}

std::shared_ptr<NetRequest> makeRequest(std::string url, NetRequest::Method method) {
    auto request = std::make_shared<NetRequest>(std::move(url));
    request->method = method;
    request->timeoutMs = kTimeoutMs;
    return request;
}

void addBearer(NetRequest& request, const std::string& accessToken) {
    request.setHeader("Authorization", "Bearer " + accessToken);
}

void addCharset(NetRequest& request) {
    request.setHeader("Charset", "utf-8");
}

// NoQueue is kept apart from Failed because nothing was sent in that case, and some callers answer
// it with a different text or do not cache it.
enum class Sent { Succeeded, Failed, NoQueue };

// Runs the request on the queue and waits for it to end.
Sent send(const std::weak_ptr<NetQueue>& weakQueue, const std::shared_ptr<NetRequest>& request) {
    // The strong reference is taken only for this one request and held until it ends. Between
    // requests a task holds just the weak pointer, so it does not keep the queue alive.
    auto queue = weakQueue.lock();
    if (!queue) {
        return Sent::NoQueue;
    }
    // The future is taken before the request is handed over. The result is read only after the
    // wait, and since this blocks until the end, callers may let handlers write into their own
    // local variables.
    auto done = request->getFuture();
    queue->enqueue(request);
    done.wait();
    return request->result.state == NetRequest::State::Succeeded ? Sent::Succeeded : Sent::Failed;
}

// No bytes give the bare prefix; bytes 1, 2, 3 give the prefix followed by "AQID". activateSkin
// takes the same form apart again.
std::string dataUrl(const std::vector<std::uint8_t>& bytes) {
    return std::string(tables::kImageDataPrefix) +
           encoding::encodeBase64(
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The selected user's access token, or the failure text.
MethodResult<std::string> selectedAccessToken() {
    // The accessor ends with this function, so it is not held during the network requests that use
    // the token.
    ModelDataStore<model::tarvelund_java::Users>::Accessor users;
    const auto& value = users.read();
    auto found = value.userMap.find(value.selectedUserId);
    if (found == value.userMap.end()) {
        return MethodResult<std::string>::failure(kNoSelectedUser);
    }
    return MethodResult<std::string>::success(found->second.accessToken);
}

// The checks every account task starts with; the token on success.
MethodResult<std::string> commonStart(const std::string& profileId) {
    // isAccountId would refuse an empty id as well; the separate check gives that case its own
    // error text. Both checks come before the user store is read.
    if (profileId.empty()) {
        LOG_ERROR(skins) << "Profile id was empty";
        return MethodResult<std::string>::failure(kEmptyProfileId);
    }
    // The id goes into the request's address: nothing but an id may.
    if (!isAccountId(profileId)) {
        LOG_ERROR(skins) << "Profile id is not an account id";
        return MethodResult<std::string>::failure(kInvalidProfileId);
    }
    return selectedAccessToken();
}

// Carries a failure's text over to another result type. The error is dereferenced unchecked, so
// call it only on a result that has failed.
template <typename T, typename U>
MethodResult<T> failedAs(const MethodResult<U>& other) {
    return MethodResult<T>::failure(*other.error());
}

// Returns a copy, so the caller can change the skin without touching the store. An unknown id
// gives an empty Skin, not an error.
Skin copyOfDefault(const std::string& id) {
    ModelDataStore<Skins>::Accessor skins;
    const auto& defaults = skins.read().defaultSkins;
    auto found = defaults.find(id);
    return found == defaults.end() ? Skin() : found->second;
}

}  // namespace

namespace {

// The skins or cape list of a profile, read into `out`. `reportFailure` says
// whether a failed transfer is logged: only the skins list's is.
template <typename T>
bool requestList(const std::weak_ptr<NetQueue>& queue, std::vector<T>& out, std::string url,
                 const std::string& accessToken, bool reportFailure) {
    // The handler writes into this local through a pointer; that holds because send does not
    // return before the request has ended.
    std::string text;
    auto request = makeRequest(std::move(url), NetRequest::Method::Get);
    addBearer(*request, accessToken);
    addCharset(*request);
    request->setContentType("text/plain");
    request->setHandler(std::make_shared<vantor::net::SaveToString>(&text, 3));
    switch (send(queue, request)) {
        case Sent::NoQueue:
            // A missing queue is logged whatever `reportFailure` says; the flag covers only a
            // transfer that ran and failed.
            LOG_ERROR(skins) << "Skins request failed: " << kMissingQueue;
            return false;
        case Sent::Failed:
            if (reportFailure) {
                // The answer may carry personal values: sealed.
                LOG_SENSITIVE(Error) << "Skins request failed. Response: " << text;
                REPORT_EVENT(Error) << "Failed skins request";
            }
            return false;
        case Sent::Succeeded:
            break;
    }
    if (!readSkinsJson(out, text)) {
        LOG_ERROR(skins) << "Deserialization failed";
        return false;
    }
    return true;
}

}  // namespace

bool SkinManager::requestSkins(const std::weak_ptr<NetQueue>& queue,
                               std::vector<ServicesSkin>& skins, const std::string& baseUrl,
                               const std::string& accessToken, const std::string& profileId) {
    return requestList(queue, skins, profileUrl(baseUrl, profileId, "/skins"), accessToken, true);
}

// Reads the same "/cape" address as getCapes, but only for the list: getActiveSkin needs the id of
// the selected cape and no pictures.
bool SkinManager::requestCapes(const std::weak_ptr<NetQueue>& queue,
                               std::vector<ServicesCape>& capes, const std::string& baseUrl,
                               const std::string& accessToken, const std::string& profileId) {
    return requestList(queue, capes, profileUrl(baseUrl, profileId, "/cape"), accessToken, false);
}

// The address is used exactly as the caller gives it, and no bearer header is added, so the access
// token does not go out with a picture download.
bool SkinManager::requestTexture(const std::weak_ptr<NetQueue>& queue,
                                 std::vector<std::uint8_t>& bytes, const std::string& url) {
    auto request = makeRequest(url, NetRequest::Method::Get);
    request->setHandler(std::make_shared<vantor::net::SaveToVector>(&bytes, 0));
    return send(queue, request) == Sent::Succeeded;
}

// The task captures copies, the shared cache and a weak queue pointer, never `this`, so it needs
// nothing from the manager once it has started. One run asks for the skin list, the active skin's
// texture and the cape list in turn; the first failure ends it, and a result reaches the cache
// only when all parts are there.
std::future<SkinManager::SkinResult> SkinManager::getActiveSkin(const std::string& profileId) {
    return tasks_.run([queue = std::weak_ptr<NetQueue>(netQueue_), cache = activeSkinCache_,
                       baseUrl = accountApiBaseUrl_, profileId]() -> SkinResult {
        // Runs before the cache is looked at, so a bad id or a missing selected user fails even
        // when an answer is cached. These failures are not cached themselves, so the next call
        // checks afresh.
        auto token = commonStart(profileId);
        if (token.failed()) {
            return failedAs<Skin>(token);
        }
        if (auto cached = cache->get(profileId)) {
            return *cached;
        }
        // Failures are cached too, so repeated calls within the cache time do not repeat the
        // requests. The first caller gets the plain text, later ones the text that `cached` makes
        // of it. The variable of the same name above is limited to its if statement, so this calls
        // the function.
        auto fail = [&](const std::string& text) {
            cache->put(profileId, SkinResult::failure(cached(text)));
            return SkinResult::failure(text);
        };
        std::vector<ServicesSkin> listed;
        if (!requestSkins(queue, listed, baseUrl, *token.value(), profileId)) {
            return fail(kSkinsRequestFailed);
        }
        // The first entry that is selected and not deleted wins. The pointer goes into `listed`,
        // which must therefore stay unchanged until the last use of `active`.
        const ServicesSkin* active = nullptr;
        for (const auto& candidate : listed) {
            if (candidate.selected && !candidate.deleted) {
                active = &candidate;
                break;
            }
        }
        Skin skin;
        if (active) {
            skin.slim = active->metadata.model == "slim";
            std::vector<std::uint8_t> texture;
            if (!requestTexture(queue, texture, active->url)) {
                return fail(kSkinsRequestFailed);
            }
            skin.skinImage = dataUrl(texture);
            skin.textureId = active->textureId;
        } else {
            // With no active skin in the list, the profile gets one of two built-in skins, chosen
            // from its id alone, so the same profile gets the same one each time. The store's copy
            // already has its picture, so no texture is requested.
            skin = copyOfDefault(defaultSkinIsSlim(profileId) ? "mira" : "corin");
        }
        std::vector<ServicesCape> capes;
        if (!requestCapes(queue, capes, baseUrl, *token.value(), profileId)) {
            return fail(kCapesRequestFailed);
        }
        // No selected cape is a normal outcome: capeId then stays as the skin above left it.
        for (const auto& cape : capes) {
            if (cape.selected && !cape.deleted) {
                skin.capeId = cape.id;
                break;
            }
        }
        auto result = SkinResult::success(std::move(skin));
        cache->put(profileId, result);
        return result;
    });
}

// Fetches the cape list and then each cape's picture, one request after another. A single failed
// picture fails the whole call and drops the capes collected so far, so a success holds a picture
// for each listed cape.
std::future<SkinManager::CapesResult> SkinManager::getCapes(const std::string& profileId) {
    return tasks_.run([queue = std::weak_ptr<NetQueue>(netQueue_), cache = capesCache_,
                       baseUrl = accountApiBaseUrl_, profileId]() -> CapesResult {
        auto token = commonStart(profileId);
        if (token.failed()) {
            return failedAs<tarvelund_java::Capes>(token);
        }
        if (auto cached = cache->get(profileId)) {
            return *cached;
        }
        auto fail = [&](const std::string& text) {
            cache->put(profileId, CapesResult::failure(cached(text)));
            return CapesResult::failure(text);
        };
        std::string text;
        auto request =
            makeRequest(profileUrl(baseUrl, profileId, "/cape"), NetRequest::Method::Get);
        addBearer(*request, *token.value());
        addCharset(*request);
        request->setContentType("application/json");
        request->setHandler(std::make_shared<vantor::net::SaveToString>(&text, 0));
        switch (send(queue, request)) {
            case Sent::NoQueue:
                // Returned without `fail`, so a missing queue is not cached and the next call
                // tries again.
                return CapesResult::failure(kMissingQueue);
            case Sent::Failed:
                return fail(capesOfProfileFailed(profileId));
            case Sent::Succeeded:
                break;
        }
        std::vector<ServicesCape> listed;
        // Read directly, not through readSkinsJson: hasErrors alone decides, and the single
        // problems are not logged here.
        reflection::ErrorContext errors;
        reflection::readJsonText(listed, text, errors);
        if (errors.hasErrors()) {
            return fail(kCapeListUnreadable);
        }
        tarvelund_java::Capes result;
        for (const auto& cape : listed) {
            tarvelund_java::Cape entry;
            entry.id = cape.id;
            entry.alias = cape.alias;
            // Declared inside the loop, so each cape starts with an empty buffer and no bytes of
            // the previous picture remain.
            std::vector<std::uint8_t> picture;
            auto pictureRequest = makeRequest(cape.url, NetRequest::Method::Get);
            addCharset(*pictureRequest);
            pictureRequest->setContentType("application/json");
            pictureRequest->setHandler(std::make_shared<vantor::net::SaveToVector>(&picture, 0));
            switch (send(queue, pictureRequest)) {
                case Sent::NoQueue:
                    return CapesResult::failure(kMissingQueue);
                case Sent::Failed:
                    return fail(capeFailed(cape.id));
                case Sent::Succeeded:
                    break;
            }
            entry.capeImage = dataUrl(picture);
            result.capes.push_back(std::move(entry));
        }
        auto success = CapesResult::success(std::move(result));
        cache->put(profileId, success);
        return success;
    });
}

// Works in a fixed order: check the input, build the upload, set or remove the cape, send the
// picture, then update the store and the cache. The store and the cache change only after both
// requests have succeeded.
std::future<MethodResult<void>> SkinManager::activateSkin(Skin skin, const std::string& profileId) {
    return tasks_.run([queue = std::weak_ptr<NetQueue>(netQueue_), cache = activeSkinCache_,
                       baseUrl = accountApiBaseUrl_, profileId,
                       skin = std::move(skin)]() -> MethodResult<void> {
        using Result = MethodResult<void>;
        auto token = commonStart(profileId);
        if (token.failed()) {
            return Result::failure(*token.error());
        }
        // The picture is checked before anything is sent, so a bad one changes
        // nothing at the account API.
        const std::string_view prefix = tables::kImageDataPrefix;
        // Stays empty when the prefix is missing as well as when decoding fails, so one check
        // below covers both. substr(0, n) on a shorter string returns what there is, so a short or
        // empty skinImage just fails to match.
        std::optional<std::string> picture;
        if (std::string_view(skin.skinImage).substr(0, prefix.size()) == prefix) {
            picture =
                encoding::decodeBase64(std::string_view(skin.skinImage).substr(prefix.size()));
        }
        if (!picture || picture->empty()) {
            LOG_BREADCRUMB(Error, skins) << "The skin's picture is not a PNG data URL";
            return Result::failure(kInvalidSkinImage);
        }
        // A skin that is not slim sends an empty model value. That mirrors getActiveSkin, where
        // only the exact word "slim" sets the flag.
        std::vector<MultipartPart> parts{
            MultipartPart{"model", skin.slim ? "slim" : "", std::nullopt},
            MultipartPart{"file", std::move(*picture),
                          MultipartPart::File{"skin.png", "image/png"}}};
        auto upload = buildMultipartBody(profileUrl(baseUrl, profileId, "/skin"), parts);
        if (!upload) {
            return Result::failure(kUploadSkinFailed);
        }

        std::shared_ptr<NetRequest> capeRequest;
        if (skin.capeId) {
            // The cape id becomes part of the address, so it has to pass the same test as the
            // profile id. A capeId that is set but empty fails here; only an unset one means "no
            // cape".
            if (!isAccountId(*skin.capeId)) {
                LOG_BREADCRUMB(Error, skins) << "The skin's cape id is not an account id";
                return Result::failure(kSetCapeFailed);
            }
            // The cape has a request either way: a POST to "/cape/" plus the id puts it on, a
            // DELETE on "/cape" takes off the current one.
            capeRequest = makeRequest(profileUrl(baseUrl, profileId, "/cape/" + *skin.capeId),
                                      NetRequest::Method::Post);
        } else {
            capeRequest =
                makeRequest(profileUrl(baseUrl, profileId, "/cape"), NetRequest::Method::Delete);
        }
        addBearer(*capeRequest, *token.value());
        // Sent before the upload, so a failed cape request returns without the picture having been
        // sent.
        switch (send(queue, capeRequest)) {
            case Sent::NoQueue:
                return Result::failure(withoutQueue(kSetCapeFailed));
            case Sent::Failed:
                return Result::failure(kSetCapeFailed);
            case Sent::Succeeded:
                break;
        }

        // The body of the upload's answer is taken unchanged as the skin's new texture id.
        std::string answer;
        addBearer(*upload, *token.value());
        upload->timeoutMs = kTimeoutMs;
        upload->setHandler(std::make_shared<vantor::net::SaveToString>(&answer, 0));
        switch (send(queue, upload)) {
            case Sent::NoQueue:
                return Result::failure(withoutQueue(kUploadSkinFailed));
            case Sent::Failed:
                return Result::failure(kUploadSkinFailed);
            case Sent::Succeeded:
                break;
        }

        // A copy is needed: the lambda is not mutable, so the captured `skin` is const.
        Skin active = skin;
        active.textureId = answer;
        // Custom skins are matched by picture, not by id, so each entry with the same image gets
        // the new texture id. When the id has not changed, the store is not opened for writing at
        // all.
        if (skin.textureId != answer) {
            ModelDataStore<Skins>::Accessor skins;
            for (auto& [id, custom] : skins.write().customSkins) {
                if (custom.skinImage == skin.skinImage) {
                    custom.textureId = answer;
                }
            }
        }
        // Replaces whatever was cached, an older skin or a failure, so getActiveSkin shows the new
        // skin at once instead of the previous answer until that expires.
        cache->put(profileId, SkinResult::success(std::move(active)));
        return Result::success();
    });
}

}  // namespace controller
