/*
 * Registers two prefix handlers on a loopback service, one for the security questions and one for
 * profiles, and answers both from a single State kept in memory. Each handler asks for a bearer
 * token first and then takes the state's mutex, so requests on different threads see whole
 * changes. Answering the questions sets a flag that the location and challenge routes read.
 * Uploading a skin publishes its bytes on the same service and records the entry that the skins
 * list returns. Export and import carry the flag and the entries as JSON under the same mutex.
 */
#include "tools/local_services/AccountApi.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <map>
#include <mutex>

#include "common/src/vashel/Sha1.h"

namespace local_services {

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    // The length is compared first because the subtraction is unsigned: a text shorter than the
    // ending would wrap round to a huge position and make compare throw.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

struct AccountApi::State {
    // Guards the flag and the skins. The service pointer is set before the handlers are registered
    // and does not change afterwards, so it needs no lock.
    std::mutex mutex;
    vantor::test::LoopbackService* service = nullptr;
    // The uploaded skin of each profile, as the skins list reports it.
    std::map<std::string, Json::Value> skins;
    // Whether the security questions were answered from here.
    bool locationSecured = false;
};

namespace {

// Three questions, as the account service asks them of a new location.
std::string challengesText() {
    static const char* questions[] = {"What was the name of your first pet?",
                                      "In which city were you born?", "What was your first game?"};
    Json::Value list = Json::arrayValue;
    for (int i = 0; i < 3; ++i) {
        Json::Value challenge;
        // Answer and question ids are numbered apart: the first question has answer id 100 and
        // question id 1, the third 102 and 3.
        challenge["answer"]["id"] = 100 + i;
        challenge["question"]["id"] = i + 1;
        challenge["question"]["question"] = questions[i];
        list.append(challenge);
    }
    return Json::writeString(Json::StreamWriterBuilder(), list);
}

}  // namespace

AccountApi::AccountApi(vantor::test::LoopbackService& service)
    : state_(std::make_shared<State>()), service_(service) {
    state_->service = &service;
    // The service keeps the handlers, and they may outlive this object. A weak pointer lets the
    // state go with its owner; a request that comes later finds none and gets 401, while one
    // already running keeps the state alive through its own lock.
    std::weak_ptr<State> weak = state_;
    service.handlePrefix("/api/user/security/", [weak](const vantor::test::LoopbackRequest& request,
                                                       vantor::test::LoopbackResponse& response) {
        auto state = weak.lock();
        if (!state || request.header("Authorization").rfind("Bearer ", 0) != 0) {
            response.status = 401;
            return;
        }
        response.contentType = "application/json";
        std::lock_guard<std::mutex> lock(state->mutex);
        if (request.path == "/api/user/security/location" && request.method == "GET") {
            // 204 means the location is known, 403 that the questions are still open.
            response.status = state->locationSecured ? 204 : 403;
        } else if (request.path == "/api/user/security/location" && request.method == "POST") {
            Json::Value answers;
            // The parse comes first in the chain, so a body that is not JSON ends it before the
            // array is looked at. The texts are not compared with anything: three non-empty
            // answers pass, and one empty answer refuses them all.
            bool answered = Json::Reader().parse(request.body, answers) && answers.isArray() &&
                            answers.size() == 3;
            for (const auto& answer : answers) {
                answered = answered && !answer["answer"].asString().empty();
            }
            // The flag is overwritten, not only raised, so a refused set of answers after an
            // accepted one opens the questions again.
            state->locationSecured = answered;
            response.status = answered ? 204 : 403;
        } else if (request.path == "/api/user/security/challenges") {
            response.body = state->locationSecured ? "[]" : challengesText();
        } else {
            response.status = 404;
        }
    });
    service.handlePrefix("/api/user/profile/", [weak](const vantor::test::LoopbackRequest& request,
                                                      vantor::test::LoopbackResponse& response) {
        auto state = weak.lock();
        if (!state || request.header("Authorization").rfind("Bearer ", 0) != 0) {
            response.status = 401;
            response.body = "{\"error\": \"Unauthorized\"}";
            return;
        }
        const std::string rest = request.path.substr(std::string("/api/user/profile/").size());
        // For "/api/user/profile/abc/skins" the rest is "abc/skins" and the profile "abc". Without
        // a further slash find gives npos and the whole rest is taken.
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
            // The hash of the bytes serves as id and as route, so uploading the same picture twice
            // leads to the same address.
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
            // Assigning replaces the profile's earlier entry, so the skins list holds one skin at
            // most.
            state->skins[profile] = skin;
            response.body = "{}";
        } else {
            // Cape choices and removals are accepted and change nothing.
            response.body = "{}";
        }
    });
}

AccountApi::~AccountApi() = default;

std::string AccountApi::exportState() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    Json::Value state(Json::objectValue);
    state["locationSecured"] = state_->locationSecured;
    state["skins"] = Json::Value(Json::objectValue);
    for (const auto& [profile, skin] : state_->skins) {
        state["skins"][profile] = skin;
    }
    return Json::writeString(Json::StreamWriterBuilder(), state);
}

void AccountApi::importState(const std::string& json) {
    Json::Value state;
    // Text that is not a JSON object is ignored and leaves the state as it was.
    if (!Json::Reader().parse(json, state) || !state.isObject()) {
        return;
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->locationSecured = state["locationSecured"].asBool();
    if (state["skins"].isObject()) {
        for (const std::string& profile : state["skins"].getMemberNames()) {
            // Entries are merged: a profile named in the JSON is replaced, and the others keep
            // their skin.
            state_->skins[profile] = state["skins"][profile];
        }
    }
}

std::string AccountApi::baseUrl() const {
    return service_.httpsUrl("/api");
}

}  // namespace local_services
