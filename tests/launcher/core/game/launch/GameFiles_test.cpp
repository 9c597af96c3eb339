/*
 * Checks how library coordinates, the client jar and the log configuration become local paths,
 * download requests and a JVM argument. Each of the three kinds of file keeps a path or file name
 * of its own and joins it to a folder only when makeDownloadable or argument is called, so one
 * object can serve different folders. The tests compare exact text, because these strings decide
 * where a file lands on disk and what the JVM is told. Only the custom log configuration test
 * touches the disk, inside a temporary folder.
 */
#include "launcher/core/game/launch/GameFiles.h"

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/tables/BuildSettings.h"
#include "launcher/core/game/launch/Downloadable.h"
#include "launcher/core/game/launch/VersionFileReaders.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = vantor::filesystem;
using tarvelund_java::GameJar;
using tarvelund_java::GameLibrary;
using tarvelund_java::LoggerConfig;

TEST(GameFilesTest, LibraryCoordinatesBecomePaths) {
    struct Case {
        const char* coordinates;
        const char* classifier;
        const char* path;  // empty: refused
    };
    // Dots split only the group into folders: "g.h:a:1.0" gives g/h, then a, then 1.0, then the
    // file a-1.0.jar. Dots in the artifact or version stay, so "a.b" remains one folder. A
    // classifier that is not empty goes before ".jar" with a dash.
    const Case cases[] = {
        {"g.h:a:1.0", "", "g/h/a/1.0/a-1.0.jar"},
        {"g.h:a:1.0", "c", "g/h/a/1.0/a-1.0-c.jar"},
        {"g:a.b:1.0.2", "", "g/a.b/1.0.2/a.b-1.0.2.jar"},
        {"org.lwjgl:lwjgl:3.3.1-SNAPSHOT", "natives-linux",
         "org/lwjgl/lwjgl/3.3.1-SNAPSHOT/lwjgl-3.3.1-SNAPSHOT-natives-linux.jar"},
        // Odd but harmless versions keep their text.
        {"g:a:1.0 beta+build.7", "", "g/a/1.0 beta+build.7/a-1.0 beta+build.7.jar"},
        {"g:a", "", ""},
        {"g", "", ""},
        // A fourth part would put ":" into a folder name.
        {"g:a:1.0:c", "", ""},
        // Names that leave the libraries folder.
        {"..:a:1", "", ""},
        {"g:..:1", "", ""},
        {"g:a:..", "", ""},
        {"g:a/b:1", "", ""},
        {"g:a:1\\..\\..", "", ""},
        {"g..h:a:1", "", ""},
        {".g:a:1", "", ""},
        {"g:a:1", "../x", ""},
        {"g:a:1", "c/d", ""},
    };
    for (const auto& c : cases) {
        // generic_string uses "/" on every platform, so the same table holds on Windows.
        EXPECT_EQ(GameLibrary::toPath(c.coordinates, c.classifier).generic_string(), c.path)
            << c.coordinates << " " << c.classifier;
    }
}

TEST(GameFilesTest, LibraryAddressesAndExtraction) {
    const fs::path path = GameLibrary::toPath("g.h:a:1.0", "natives");
    // The "META-INF/" entry excludes by prefix. The bare name "META-INF" lacks the slash and is
    // still extracted, while "META-INF/MANIFEST.MF" is not.
    const GameLibrary stated(path, true, {"META-INF/"}, 10, "ab", "https://h/x.jar");
    EXPECT_EQ(stated.url(), "https://h/x.jar");
    EXPECT_TRUE(stated.shouldExtract("lib.so"));
    EXPECT_TRUE(stated.shouldExtract("META-INF"));
    EXPECT_FALSE(stated.shouldExtract("META-INF/MANIFEST.MF"));

    const GameLibrary unstated(path, false, {}, std::nullopt, std::nullopt, std::nullopt);
    // Without a stated address, the relative library path is appended to the default repository,
    // so the path layout is also the address layout.
    EXPECT_EQ(unstated.url(),
              std::string(tables::defaultLibraryRepository()) + "g/h/a/1.0/a-1.0-natives.jar");
    // The exclusion list is empty here, so it is the false flag alone that stops extraction.
    EXPECT_FALSE(unstated.shouldExtract("lib.so"));

    const auto download = stated.makeDownloadable(fs::path("/libs"));
    EXPECT_EQ(download->url, "https://h/x.jar");
    EXPECT_EQ(download->path.generic_string(), "/libs/g/h/a/1.0/a-1.0-natives.jar");
    EXPECT_EQ(download->name, "a-1.0-natives.jar");
    EXPECT_EQ(download->size, 10u);
    EXPECT_EQ(download->sha1, "ab");
    EXPECT_TRUE(download->verifyHash);
    EXPECT_EQ(download->state, tarvelund_java::DownloadableState::New);
    // A new download has no local size yet; the expected size of 10 is kept separately in size.
    EXPECT_FALSE(download->localSize.get());
}

TEST(GameFilesTest, ClientJarDownloads) {
    // With no version file data, the id alone gives both address and path: "1.2" becomes
    // 1.2/1.2.jar under each base. The size stays unset rather than zero.
    const auto legacy = tarvelund_java::makeGameJar("1.2", std::nullopt);
    const auto download = legacy->makeDownloadable(fs::path("/v"));
    EXPECT_EQ(download->url, std::string(tables::legacyClientJarBase()) + "1.2/1.2.jar");
    EXPECT_EQ(download->path.generic_string(), "/v/1.2/1.2.jar");
    EXPECT_EQ(download->name, "1.2.jar");
    EXPECT_FALSE(download->size);

    const GameJar stated("1.2", fs::path("1.2/1.2.jar"), 77, "https://h/c.jar", "CD");
    const auto statedDownload = stated.makeDownloadable(fs::path("/v"));
    EXPECT_EQ(statedDownload->url, "https://h/c.jar");
    EXPECT_EQ(statedDownload->size, 77u);
    // The hash was given as "CD" and comes out in lower case, so code that compares it must use
    // lower-case hex.
    EXPECT_EQ(statedDownload->sha1, "cd");
}

TEST(GameFilesTest, LogConfigurationArgumentAndDownload) {
    auto& filesystem = fs::default_filesystem();
    LoggerConfig config("client-1.xml", filesystem, 5, "https://h/client-1.xml", "ef",
                        "-Dlog4j.configurationFile=${path}");
    // The space and the "$1" in the folder must reach the argument unchanged, without quoting or
    // expansion.
    const fs::path folder = fs::path::from_native("/work dir/$1/assets/log_configs");
    EXPECT_EQ(config.argument(folder),
              "-Dlog4j.configurationFile=" + (folder / "client-1.xml").nativeString());

    // The path goes in as it is: "$1", "$&" and "$$" are not format sequences.
    config.argumentTemplate = "A${path}B${path}";
    const fs::path dollars = fs::path::from_native("/x/$&/$$/$1");
    const std::string file = (dollars / "client-1.xml").nativeString();
    EXPECT_EQ(config.argument(dollars), "A" + file + "B" + file);
    // A template without the placeholder is returned as it stands, and the path is not appended.
    config.argumentTemplate = "-Dno.placeholder";
    EXPECT_EQ(config.argument(dollars), "-Dno.placeholder");

    const auto download = config.makeDownloadable(folder);
    EXPECT_EQ(download->url, "https://h/client-1.xml");
    EXPECT_EQ(download->path, folder / "client-1.xml");
    EXPECT_EQ(download->name, "client-1.xml");
    EXPECT_EQ(download->size, 5u);
}

TEST(GameFilesTest, ACustomLogConfigurationMustBeAFile) {
    auto& filesystem = fs::default_filesystem();
    const test_support::TempFolder temp("gamefiles");
    const std::filesystem::path& folder = temp.root();
    // The temporary stream closes at the end of this statement, so the file is on disk before
    // setCustomFile looks for it.
    std::ofstream(folder / "mine.xml") << "<Configuration/>";
    LoggerConfig config("client-1.xml", filesystem, std::nullopt, "https://h/c.xml", std::nullopt,
                        "-Dcfg=${path}");

    // An existing folder and a missing file get the same error. A refused call must leave
    // customFile and writesXml as they were, so that the stated configuration can still be used.
    for (const auto& refused : {folder, folder / "missing.xml"}) {
        const auto error = config.setCustomFile(fs::path::from_native(refused.string()), false);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->error, model::LaunchErrors::LOG_CONFIG_NOT_A_FILE);
        ASSERT_TRUE(error->file);
        EXPECT_FALSE(config.customFile);
        EXPECT_TRUE(config.writesXml);
    }
    const auto mine = fs::path::from_native((folder / "mine.xml").string());
    // An empty result means the file was accepted. From then on argument uses the custom path and
    // ignores the folder it is given, as the "/anywhere" call shows.
    EXPECT_FALSE(config.setCustomFile(mine, false));
    EXPECT_FALSE(config.writesXml);
    EXPECT_EQ(config.argument(fs::path("/anywhere")), "-Dcfg=" + mine.nativeString());
}

}  // namespace
