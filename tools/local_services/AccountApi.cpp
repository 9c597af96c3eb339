#include "tools/local_services/AccountApi.h"

#include <json/value.h>
#include <json/writer.h>

#include <map>
#include <mutex>

#include "common/src/vashel/Sha1.h"

namespace local_services {

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

struct AccountApi::State {
    std::mutex mutex;
    vantor::test::LoopbackService* service = nullptr;
    // The uploaded skin of each profile, as the skins list reports it.
    std::map<std::string, Json::Value> skins;
};

AccountApi::AccountApi(vantor::test::LoopbackService& service)
    : state_(std::make_shared<State>()), service_(service) {
    state_->service = &service;
    std::weak_ptr<State> weak = state_;
    service.handlePrefix("/api/user/profile/", [weak](const vantor::test::LoopbackRequest& request,
                                                      vantor::test::LoopbackResponse& response) {
        auto state = weak.lock();
        if (!state || request.header("Authorization").rfind("Bearer ", 0) != 0) {
            response.status = 401;
            response.body = "{\"error\": \"Unauthorized\"}";
            return;
        }
        const std::string rest = request.path.substr(std::string("/api/user/profile/").size());
        const std::string profile = rest.substr(0, rest.find('/'));
        response.contentType = "application/json";
        std::lock_guard<std::mutex> lock(state->mutex);
        if (request.method == "GET" && endsWith(request.path, "/skins")) {
            Json::Value list = Json::arrayValue;
            auto found = state->skins.find(profile);
            if (found != state->skins.end()) {
                list.append(found->second);
            }
            response.body = Json::writeString(Json::StreamWriterBuilder(), list);
        } else if (request.method == "GET" && endsWith(request.path, "/cape")) {
            response.body = "[]";
        } else if (request.method == "POST" && endsWith(request.path, "/skin")) {
            std::string texture;
            std::string model = "classic";
            for (const auto& part : request.formParts) {
                if (part.name == "file") {
                    texture = part.content;
                } else if (part.name == "model" || part.name == "variant") {
                    model = part.content;
                }
            }
            const std::string hash = vashel::sha1Hex(texture);
            const std::string route = "/api/textures/" + hash;
            state->service->serveBytes(route, texture, "image/png");
            Json::Value skin;
            skin["id"] = hash;
            skin["textureId"] = hash;
            skin["url"] = state->service->httpsUrl(route);
            skin["selected"] = true;
            skin["deleted"] = false;
            skin["metadata"]["model"] = model;
            state->skins[profile] = skin;
            response.body = "{}";
        } else {
            // Cape choices and removals are accepted and change nothing.
            response.body = "{}";
        }
    });
}

AccountApi::~AccountApi() = default;

std::string AccountApi::baseUrl() const {
    return service_.httpsUrl("/api");
}

}  // namespace local_services
