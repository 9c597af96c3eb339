/*
 * Checks how entries of a version file become libraries, log configurations, the game jar and the
 * asset index. The library and log readers return a result with two optional parts: the object, or
 * an error with its details; both stay empty when an entry is merely skipped. Tests therefore
 * check both parts and assert presence before they dereference. Most cases start from a valid
 * entry and spoil one field, so that the outcome can be put down to that field.
 */
#include "launcher/core/game/launch/VersionFileReaders.h"

#include "common/src/utils/filesystem/default_filesystem.h"

#include <gtest/gtest.h>

namespace {

using model::tarvelund_java::Library;
using model::tarvelund_java::LibraryArtifact;
using model::tarvelund_java::LibraryDownloads;
using model::tarvelund_java::LoggingConfiguration;
namespace fs = vantor::filesystem;

LibraryArtifact artifact(std::uint64_t size, const std::string& sha1, const std::string& url) {
    LibraryArtifact a;
    a.size = size;
    a.sha1 = sha1;
    a.url = url;
    return a;
}

// The valid starting point: no natives, and an artifact with size, sha1 and url all set.
Library withArtifact() {
    Library library;
    library.name = "org.example:lib:1.0";
    library.downloads = LibraryDownloads{};
    library.downloads->artifact = artifact(1234, "abc", "https://h/lib.jar");
    return library;
}

TEST(VersionFileReadersTest, PlainLibrary) {
    const auto read = tarvelund_java::readLibraries(withArtifact());
    ASSERT_TRUE(read.library);
    EXPECT_FALSE(read.error);
    // The path comes from the coordinates and not from the url: dots in the group become folders,
    // then name and version follow, and the file is name-version.jar.
    EXPECT_EQ(read.library->path().generic_string(), "org/example/lib/1.0/lib-1.0.jar");
    EXPECT_FALSE(read.library->isNative());
    EXPECT_EQ(read.library->size(), 1234u);
    EXPECT_EQ(read.library->sha1(), "abc");
    EXPECT_EQ(read.library->url(), "https://h/lib.jar");
}

TEST(VersionFileReadersTest, NativeLibrary) {
    Library library = withArtifact();
    library.natives = {{"windows", "natives-windows"}};
    library.nativesClassifier = "natives-windows";
    library.extract = model::tarvelund_java::ExtractRules{{}, {"META-INF/"}};
    // The classifier's artifact differs from the main one in size, sha1 and url, so reading "def"
    // below proves that the right one was picked.
    library.downloads->classifiers = std::map<std::string, LibraryArtifact>{
        {"natives-windows", artifact(9, "def", "https://h/n.jar")}};
    const auto read = tarvelund_java::readLibraries(library);
    ASSERT_TRUE(read.library);
    EXPECT_TRUE(read.library->isNative());
    EXPECT_EQ(read.library->path().generic_string(),
              "org/example/lib/1.0/lib-1.0-natives-windows.jar");
    EXPECT_EQ(read.library->excludes(), std::vector<std::string>{"META-INF/"});
    EXPECT_EQ(read.library->sha1(), "def");

    // Natives for other systems only: neither a library nor an error.
    library.nativesClassifier.clear();
    const auto skipped = tarvelund_java::readLibraries(library);
    EXPECT_FALSE(skipped.library);
    EXPECT_FALSE(skipped.error);
}

TEST(VersionFileReadersTest, MalformedLibraries) {
    // Shared end of the two classifier messages; the missing key's name goes in front of it,
    // inside the quotes.
    const std::string suffix =
        "' on libraries[*].downloads (should be object, required as there's a classifier) in "
        "library org.example:lib:1.0";
    struct Case {
        std::function<void(Library&)> change;
        std::string details;
    };
    const std::vector<Case> cases = {
        {[](Library& l) { l.name.clear(); },
         "Missing or invalid type for libraries[*].name (should be string)"},
        {[](Library& l) { l.downloads->artifact.size = 0; },
         "Missing 'size' on libraries[*].artifact (should be int) in library org.example:lib:1.0"},
        {[](Library& l) { l.downloads->artifact.sha1.clear(); },
         "Missing 'sha1' on libraries[*].artifact (should be string) in library "
         "org.example:lib:1.0"},
        {[](Library& l) {
             // A classifier is chosen but the classifiers map is absent, so the map itself is
             // reported as the missing key.
             l.natives = {{"linux", "natives-linux"}};
             l.nativesClassifier = "natives-linux";
         },
         "Missing key 'classifiers" + suffix},
        {[](Library& l) {
             // Now the map exists but is empty, so the message names the classifier that was
             // looked up in it.
             l.natives = {{"linux", "natives-linux"}};
             l.nativesClassifier = "natives-linux";
             l.downloads->classifiers = std::map<std::string, LibraryArtifact>{};
         },
         "Missing key 'natives-linux" + suffix},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so one change can't leak into the next.
        Library library = withArtifact();
        c.change(library);
        const auto read = tarvelund_java::readLibraries(library);
        EXPECT_FALSE(read.library) << c.details;
        ASSERT_TRUE(read.error) << c.details;
        EXPECT_EQ(read.error->error, model::LaunchErrors::CORRUPT_VERSION);
        EXPECT_EQ(read.error->details, c.details);
    }
}

TEST(VersionFileReadersTest, LibraryAddressesAndCoordinates) {
    Library library;
    library.name = "org.example:lib:1.0";
    // Without downloads, the address is this base followed by the library's path, and size and
    // sha1 remain unknown.
    library.url = "https://libs.test/maven/";
    auto read = tarvelund_java::readLibraries(library);
    ASSERT_TRUE(read.library);
    EXPECT_EQ(read.library->url(), "https://libs.test/maven/org/example/lib/1.0/lib-1.0.jar");
    EXPECT_FALSE(read.library->size());
    EXPECT_FALSE(read.library->sha1());

    Library noUrl = withArtifact();
    // An empty url is no error to the reader, unlike a missing size or sha1: the library is still
    // returned.
    noUrl.downloads->artifact.url.clear();
    read = tarvelund_java::readLibraries(noUrl);
    ASSERT_TRUE(read.library);
    EXPECT_EQ(read.library->url(), "");

    // Unusable coordinates skip the entry without an error, while an empty name is reported as a
    // corrupt version. In "org..x" the doubled dot would leave an empty folder name once dots
    // become separators.
    for (const char* name :
         {"org.example:lib", "..:lib:1", "org.example:../..:1", "a:b:1:c", "org..x:lib:1"}) {
        Library bad;
        bad.name = name;
        read = tarvelund_java::readLibraries(bad);
        EXPECT_FALSE(read.library) << name;
        EXPECT_FALSE(read.error) << name;
    }
}

TEST(VersionFileReadersTest, LogConfigs) {
    auto& filesystem = fs::default_filesystem();
    LoggingConfiguration entry;
    entry.type = "log4j2-xml";
    entry.argument = "-Dlog4j.configurationFile=${path}";
    entry.file = model::tarvelund_java::IdentifiedDownload{};
    entry.file->id = "client-1.xml";
    entry.file->url = "https://h/client-1.xml";
    // Zero stands for an unknown size, which is why the config below has none.
    entry.file->size = 0;
    // The second argument is the key under "logging" and shows up in the error details as
    // logging.client.
    auto read = tarvelund_java::readLogConfig(entry, "client", filesystem);
    ASSERT_TRUE(read.config);
    EXPECT_EQ(read.config->path.generic_string(), "client-1.xml");
    EXPECT_FALSE(read.config->size);
    EXPECT_FALSE(read.config->sha1);
    EXPECT_TRUE(read.config->writesXml);
    EXPECT_FALSE(read.config->customFile);
    // setCustomFile returns the error if there is one, so a set value means failure here.
    const auto notAFile = read.config->setCustomFile(fs::path("/nonexistent/cfg.xml"), false);
    ASSERT_TRUE(notAFile);
    EXPECT_EQ(notAFile->error, model::LaunchErrors::LOG_CONFIG_NOT_A_FILE);

    // An unknown type is skipped without an error, even though the rest of the entry is valid.
    LoggingConfiguration other = entry;
    other.type = "log4j1";
    read = tarvelund_java::readLogConfig(other, "client", filesystem);
    EXPECT_FALSE(read.config);
    EXPECT_FALSE(read.error);

    LoggingConfiguration noArgument = entry;
    noArgument.argument.clear();
    read = tarvelund_java::readLogConfig(noArgument, "client", filesystem);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->details,
              "Missing or invalid type for logging.client.argument (should be string)");

    LoggingConfiguration noFile = entry;
    noFile.file.reset();
    read = tarvelund_java::readLogConfig(noFile, "client", filesystem);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->details,
              "Missing or invalid type for logging.client.file (should be object)");

    LoggingConfiguration escaping = entry;
    // The id serves as the file's relative path, so one that climbs out of its folder must be
    // refused as corrupt.
    escaping.file->id = "../../evil.xml";
    read = tarvelund_java::readLogConfig(escaping, "client", filesystem);
    EXPECT_FALSE(read.config);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->error, model::LaunchErrors::CORRUPT_VERSION);
}

TEST(VersionFileReadersTest, JarAndAssetIndex) {
    const auto jar = tarvelund_java::makeGameJar("3.9.2", std::nullopt);
    // The version id is used twice, as the folder and as the file name.
    EXPECT_EQ(jar->relativePath.generic_string(), "3.9.2/3.9.2.jar");
    EXPECT_FALSE(jar->statedUrl);
    model::tarvelund_java::DownloadInfo download;
    download.sha1 = "abc";
    download.size = 5;
    // The download has no url set, and the jar must then state none while keeping size and sha1.
    const auto withDownload = tarvelund_java::makeGameJar("1", download);
    EXPECT_EQ(withDownload->size, 5u);
    EXPECT_FALSE(withDownload->statedUrl);
    EXPECT_EQ(withDownload->sha1, "abc");

    model::tarvelund_java::AssetIndexInfo info;
    info.url = "https://h/5.json";
    const auto index = tarvelund_java::makeAssetIndex("5", info);
    EXPECT_EQ(index->downloadUrl(), "https://h/5.json");
    // The info left both unset, and the index must report them as absent and not as an empty text
    // or zero.
    EXPECT_FALSE(index->getSha1());
    EXPECT_FALSE(index->getSize());
}

}  // namespace
