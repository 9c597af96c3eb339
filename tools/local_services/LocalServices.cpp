/*
 * Starts the local services in one process and writes the files and variables that connect a
 * launcher to them. The constructor publishes the optional components first, then the two games
 * and the account API on the content service's loopback server. It joins the servers' certificates
 * into one bundle, records every address in `environment_`, and last loads the saved state. The
 * destructor writes that state back while the services still exist, so what the fakes hold passes
 * from one run to the next through services-state.json.
 */
#include "tools/local_services/LocalServices.h"

#include <json/json.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/src/utils/buildinfo/BuildInfo.h"
#include "common/src/vashel/Sha1.h"
#include "tests/fixtures/content_service/ContentService.h"
#include "tests/fixtures/fake_auth_service/FakeAuthService.h"
#include "tests/fixtures/fake_identity_service/FakeIdentityService.h"
#include "tests/fixtures/fake_services_api/FakeServicesApi.h"
#include "tools/local_services/AccountApi.h"
#include "tools/local_services/FolderFiles.h"

namespace local_services {

namespace {

// Reads in binary so that digests and published bytes match the file on disk. A file that cannot
// be opened throws, which ends construction of LocalServices.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value inside single quotes, each quote written as '\''.
std::string shellQuoted(const std::string& value) {
    // Inside single quotes the shell expands nothing, so only the quote itself needs care: it's
    // becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The base version followed by a digest of the contents.
std::string contentVersion(const std::string& base, const std::vector<std::string>& contents) {
    // Each content is hashed by itself before the digests are joined, so {"ab", "c"} and {"a",
    // "bc"} give different versions. Order counts too: the same contents in another order give
    // another version.
    std::string digests;
    for (const std::string& content : contents) {
        digests += vashel::sha1Hex(content);
    }
    // With base 17.0.0 the result is "17.0.0+" and the first 12 hexadecimal digits of the joined
    // digest.
    return base + "+" + vashel::sha1Hex(digests).substr(0, 12);
}

}  // namespace

// Members are destroyed in reverse order, so keep this one: the games and the account API go
// before `content`, whose loopback server they were built on, and `services` goes before
// `identity`, which its token check refers to.
struct LocalServices::Parts {
    vantor::test::ContentService content;
    vantor::test::FakeIdentityService identity;
    vantor::test::FakeAuthService auth;
    std::unique_ptr<vantor::test::FakeServicesApi> services;
    std::unique_ptr<JavaGameRelease> javaGame;
    std::unique_ptr<SecondGameRelease> secondGame;
    std::unique_ptr<AccountApi> accounts;
};

LocalServices::LocalServices(const LocalServicesOptions& options)
    : parts_(std::make_unique<Parts>()) {
    Parts& parts = *parts_;
    vantor::test::FakeIdentityService& identity = parts.identity;
    // The services API asks the identity fake whether a token is valid, so the two agree on
    // sign-ins. The captured reference stays good because Parts lives on the heap and does not
    // move.
    parts.services = std::make_unique<vantor::test::FakeServicesApi>(
        [&identity](const std::string& token) { return identity.isRelyingPartyToken(token); });
    parts.auth.setAccount(options.legacyUser, options.legacyPassword);

    std::map<std::string, std::vector<vantor::test::PublishedRelease>> components;
    if (!options.core.empty()) {
        // Published under the name the bootstrap loads, whatever the file's,
        // as the core's own version with a digest of its content as build
        // metadata: a rebuilt core is taken up by the bootstrap, and the
        // running core sees no other version than its own.
        const std::string core = readFile(options.core);
        std::vector<vantor::test::PublishedFile> files = {{"liblauncher.so", core}};
        std::vector<std::string> contents = {core};
        // The web process extension lives in its folder beside the core.
        const std::filesystem::path extensions = options.core.parent_path() / "web-extensions";
        // A missing folder gives false here rather than an error, so the core is then published
        // alone.
        if (std::filesystem::is_directory(extensions)) {
            for (auto file : filesBelow(extensions)) {
                file.path = "web-extensions/" + file.path;
                // The path is hashed along with the content, so renaming a file also changes the
                // version. This has to come before the move below, which empties `file`.
                contents.push_back(file.path + "\n" + file.content);
                files.push_back(std::move(file));
            }
        }
        components["launcher-core"].push_back(parts.content.publish(
            "launcher-core", contentVersion(buildinfo::buildInfo().version, contents), files));
    }
    if (!options.runtime.empty()) {
        std::vector<vantor::test::PublishedFile> runtime = filesBelow(options.runtime);
        std::vector<std::string> contents;
        for (const auto& file : runtime) {
            contents.push_back(file.path + "\n" + file.content);
        }
        components["jre-x64"].push_back(
            parts.content.publish("jre-x64", contentVersion("17.0.0", contents), runtime));
    }
    // Done once both components are published; one whose option is empty is absent from the
    // product.
    parts.content.setProduct(components);

    vantor::test::LoopbackService& loopback = parts.content.loopback();
    JavaGameVersion version;
    version.clientJar = readFile(options.gameJar);
    version.endFile = options.gameEndFile.string();
    parts.javaGame = std::make_unique<JavaGameRelease>(loopback, version);
    parts.secondGame = std::make_unique<SecondGameRelease>(loopback, options.secondGame);
    parts.accounts = std::make_unique<AccountApi>(loopback);

    std::filesystem::create_directories(options.stateFolder);
    const std::filesystem::path bundle = options.stateFolder / "local-ca-bundle.pem";
    {
        std::ofstream out(bundle, std::ios::binary | std::ios::trunc);
        for (const std::string& part :
             {loopback.caBundlePath(), identity.caBundlePath(), parts.auth.caBundlePath(),
              parts.services->caBundlePath()}) {
            // The line break keeps the end marker of one certificate apart from the start marker
            // of the next when a file does not end in one.
            out << readFile(part) << "\n";
        }
        if (!out) {
            throw std::runtime_error("cannot write " + bundle.string());
        }
    }

    // The addresses come from the services built above, so this has to follow their construction.
    // The order of the pairs is the order of the exported lines.
    environment_ = {
        {"VANTOR_UPDATE_MANIFEST_URL", parts.content.productUrl()},
        {"VANTOR_CA_BUNDLE", bundle.string()},
        {"VANTOR_GAME_METADATA_URL", parts.javaGame->metadataBaseUrl()},
        {"VANTOR_PRODUCTS_URL", parts.secondGame->productsUrl()},
        {"VANTOR_ACCOUNT_API_URL", parts.accounts->baseUrl()},
        {"VANTOR_AUTH_URL", parts.auth.address()},
        {"VANTOR_IDENTITY_URL", identity.address()},
        {"VANTOR_SERVICES_API_URL", parts.services->address()},
        {"VANTOR_LOCAL_LEGACY_USER", options.legacyUser},
        {"VANTOR_LOCAL_LEGACY_PASSWORD", options.legacyPassword},
    };
    if (!options.stateFolder.empty()) {
        stateFile_ = options.stateFolder / "services-state.json";
        std::ifstream in(stateFile_, std::ios::binary);
        Json::Value state;
        // A missing or unparsable file, or one that holds no JSON object, is passed over and the
        // services keep their fresh state. A key absent from the object reads as an empty string.
        if (in && Json::Reader().parse(in, state) && state.isObject()) {
            parts.auth.importState(state["legacyAccounts"].asString());
            parts.identity.importState(state["identity"].asString());
            if (parts.accounts) {
                parts.accounts->importState(state["accountApi"].asString());
            }
        }
    }
}

// `parts_` is destroyed only after this body, so the services can still be asked for their state
// here.
LocalServices::~LocalServices() {
    if (stateFile_.empty()) {
        return;
    }
    Json::Value state(Json::objectValue);
    state["legacyAccounts"] = parts_->auth.exportState();
    state["identity"] = parts_->identity.exportState();
    state["accountApi"] = parts_->accounts ? parts_->accounts->exportState() : std::string();
    // Written beside the target and then renamed over it, so a failed write leaves the former
    // state file as it was.
    const std::filesystem::path part = stateFile_.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << Json::writeString(Json::StreamWriterBuilder(), state);
        if (!out) {
            return;
        }
    }
    // A destructor must not throw, so a failed rename is dropped and the earlier state stays in
    // place.
    std::error_code ignored;
    std::filesystem::rename(part, stateFile_, ignored);
}

std::string LocalServices::environmentScript() const {
    std::string script;
    for (const auto& [name, value] : environment_) {
        script += "export " + name + "=" + shellQuoted(value) + "\n";
    }
    return script;
}

}  // namespace local_services
