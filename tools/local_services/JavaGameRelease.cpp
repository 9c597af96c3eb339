/*
 * Publishes one game version on a loopback service as a chain of documents: the manifest points to
 * the version file, which points to the asset index and the client jar. All of it happens in the
 * constructor and from the inside out, because an outer document needs the address, and mostly the
 * hash and size, of what it names.
 */
#include "tools/local_services/JavaGameRelease.h"

#include <json/value.h>
#include <json/writer.h>

#include "common/src/vashel/Sha1.h"

namespace local_services {

namespace {

std::string jsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    return Json::writeString(builder, value);
}

// Serves the bytes and describes those same bytes, so hash, size and address cannot disagree.
Json::Value download(vantor::test::LoopbackService& service, const std::string& route,
                     const std::string& bytes) {
    service.serveBytes(route, bytes);
    Json::Value entry;
    entry["sha1"] = vashel::sha1Hex(bytes);
    entry["size"] = static_cast<Json::UInt64>(bytes.size());
    entry["url"] = service.httpsUrl(route);
    return entry;
}

Json::Value list(std::initializer_list<const char*> items) {
    Json::Value value = Json::arrayValue;
    for (const char* item : items) {
        value.append(item);
    }
    return value;
}

}  // namespace

JavaGameRelease::JavaGameRelease(vantor::test::LoopbackService& service,
                                 const JavaGameVersion& version)
    : service_(service) {
    const std::string base = "/tv/files/" + version.id;
    // A fixed time keeps the version file's text, and with it the hash in its route, the same from
    // run to run.
    const std::string time = "2026-01-01T00:00:00+00:00";

    Json::Value file;
    file["id"] = version.id;
    file["type"] = "release";
    file["time"] = time;
    file["releaseTime"] = time;
    file["mainClass"] = version.mainClass;
    file["assets"] = "local";
    const std::string index = "{\"objects\": {}}";
    Json::Value indexEntry = download(service, base + "/indexes/local.json", index);
    indexEntry["id"] = "local";
    indexEntry["totalSize"] = 0;
    file["assetIndex"] = indexEntry;
    file["downloads"]["client"] = download(service, base + "/client.jar", version.clientJar);
    // No logging configuration: with one the launcher reads the game's output
    // as log4j XML events, and the test game writes plain lines.
    Json::Value game = list({"--lines", "", "--sleep", "", "--token", "${auth_access_token}"});
    game[1] = std::to_string(version.lines);
    if (version.endFile.empty()) {
        game[3] = std::to_string(version.sleepMilliseconds);
    } else {
        game[2] = "--wait-for";
        game[3] = version.endFile;
    }
    file["arguments"]["game"] = game;
    file["arguments"]["jvm"] =
        list({"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"});
    file["libraries"] = Json::arrayValue;
    versionFile_ = jsonText(file);

    // The text is hashed exactly as it is served; formatting it again afterwards would break the
    // match.
    const std::string versionRoute =
        "/v1/packages/" + vashel::sha1Hex(versionFile_) + "/" + version.id + ".json";
    service.serveBytes(versionRoute, versionFile_, "application/json");

    Json::Value manifest;
    manifest["latest"]["release"] = version.id;
    manifest["latest"]["snapshot"] = version.id;
    Json::Value entry;
    entry["id"] = version.id;
    entry["type"] = "release";
    entry["time"] = time;
    entry["releaseTime"] = time;
    entry["url"] = service.httpsUrl(versionRoute);
    manifest["versions"].append(entry);
    service.serveBytes("/tv/game/version_manifest.json", jsonText(manifest), "application/json");
}

std::string JavaGameRelease::metadataBaseUrl() const {
    return service_.httpsUrl("/tv");
}

}  // namespace local_services
