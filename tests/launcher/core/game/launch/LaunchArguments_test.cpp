/*
 * Checks how launch arguments and libraries are chosen for a given system and user configuration.
 * filterLibraries and filterArguments drop entries whose rules do not fit and edit the list in
 * place. buildArguments uses the version's own argument lists if it has them and otherwise splits
 * the older template string and adds a fixed set of JVM arguments. In both cases the user's Java
 * arguments, or the default passed in, come last. Placeholders such as ${classpath} are left in
 * the text at this stage.
 */
#include "launcher/core/game/launch/LaunchArguments.h"

#include <gtest/gtest.h>

namespace {

using model::tarvelund_java::ArgumentEntry;
using model::tarvelund_java::JavaLaunchConfiguration;
using model::tarvelund_java::Library;
using model::tarvelund_java::Rule;
using model::tarvelund_java::RuleAction;
using model::tarvelund_java::TarvelundJavaConfiguration;
using Values = std::vector<std::vector<std::string>>;

// The system is passed in as plain values, so each case runs on any host. Windows 7 and Linux
// share the version "6.1", which means a version check has to look at the system name too.
const launch::SystemIdentity windows10{"windows", "10.0", "x86_64"};
const launch::SystemIdentity windows7{"windows", "6.1", "x86"};
const launch::SystemIdentity linux64{"linux", "6.1", "x86_64"};

// Keeps one inner list per entry, so the tests also see which values were grouped together and not
// just their order.
Values valuesOf(const std::vector<ArgumentEntry>& entries) {
    Values values;
    for (const auto& entry : entries) {
        values.push_back(entry.value);
    }
    return values;
}

Library nativeLibrary(const std::string& name) {
    Library library;
    library.name = name;
    // Only the Windows classifier contains ${arch}, which filterLibraries fills in; the Linux one
    // is used as written.
    library.natives = {{"windows", "natives-windows-${arch}"}, {"linux", "natives-linux"}};
    return library;
}

TEST(LaunchArgumentsTest, FilterLibrariesDropsDisallowedAndResolvesNatives) {
    Library onlyOsx;
    onlyOsx.name = "a:osx:1";
    Rule osx;
    osx.os.name = "osx";
    onlyOsx.rules = {osx};
    Library featureOnly;
    featureOnly.name = "a:feature:1";
    Rule feature;
    feature.features["has_custom_resolution"] = true;
    featureOnly.rules = {feature};
    Library plain;
    plain.name = "a:plain:1";
    // A leftover classifier must be cleared, because this library has no natives to choose from.
    plain.nativesClassifier = "stale";

    std::vector<Library> libraries = {onlyOsx, nativeLibrary("a:native:1"), featureOnly, plain};
    TarvelundJavaConfiguration configuration;
    launch::filterLibraries(configuration, libraries, windows10);
    // The macOS library and the one that needs a custom resolution are dropped, and the remaining
    // two keep their order.
    ASSERT_EQ(libraries.size(), 2u);
    EXPECT_EQ(libraries[0].name, "a:native:1");
    EXPECT_EQ(libraries[0].nativesClassifier, "natives-windows-64");
    EXPECT_EQ(libraries[1].name, "a:plain:1");
    EXPECT_EQ(libraries[1].nativesClassifier, "");

    // Its own Java runtime may be 32-bit.
    configuration.javaDir = "C:\\java";
    // The list is built again because the previous call already changed it. With a Java folder
    // set, ${arch} becomes 32 even though the system is x86_64.
    libraries = {nativeLibrary("a:native:1")};
    launch::filterLibraries(configuration, libraries, windows10);
    EXPECT_EQ(libraries[0].nativesClassifier, "natives-windows-32");

    libraries = {nativeLibrary("a:native:1")};
    launch::filterLibraries(TarvelundJavaConfiguration{}, libraries, linux64);
    EXPECT_EQ(libraries[0].nativesClassifier, "natives-linux");
}

TEST(LaunchArgumentsTest, EmptyLibraryListIsKept) {
    std::vector<Library> libraries;
    launch::filterLibraries(TarvelundJavaConfiguration{}, libraries, windows10);
    EXPECT_TRUE(libraries.empty());
}

TEST(LaunchArgumentsTest, ArgumentFeaturesFollowTheResolution) {
    ArgumentEntry custom;
    custom.value = {"--width", "${resolution_width}"};
    // emplace_back returns the rule just added, so the feature is set on the rule inside the
    // entry. A value of false, as in the next entry, demands that the feature is absent.
    custom.rules.emplace_back().features["has_custom_resolution"] = true;
    ArgumentEntry noCustom;
    noCustom.value = {"--default-size"};
    noCustom.rules.emplace_back().features["has_custom_resolution"] = false;
    ArgumentEntry demo;
    demo.value = {"--demo"};
    // The demo feature is not offered in either case below, so this entry is dropped both times.
    demo.rules.emplace_back().features["is_demo_user"] = true;
    ArgumentEntry always;
    always.value = {"--always"};
    const std::vector<ArgumentEntry> entries = {custom, noCustom, demo, always};

    TarvelundJavaConfiguration withResolution;
    withResolution.resolution = model::tarvelund_java::Resolution{{}, 1, 2};
    // Filtering works on a copy, so the second case starts from the full list again.
    auto kept = entries;
    launch::filterArguments(kept, withResolution, windows10);
    EXPECT_EQ(valuesOf(kept), (Values{{"--width", "${resolution_width}"}, {"--always"}}));

    kept = entries;
    launch::filterArguments(kept, TarvelundJavaConfiguration{}, windows10);
    EXPECT_EQ(valuesOf(kept), (Values{{"--default-size"}, {"--always"}}));
}

TEST(LaunchArgumentsTest, LegacyTemplateOnWindows10) {
    JavaLaunchConfiguration launchConfiguration;
    // The two spaces before "--server" are deliberate: the template is split at each single space,
    // so an empty argument appears between them and is kept.
    launchConfiguration.tarvelundArguments = "--username ${auth_player_name}  --server";
    TarvelundJavaConfiguration configuration;
    configuration.resolution = model::tarvelund_java::Resolution{{}, 1024, 768};
    // Java arguments are split with regard to quotes: "a b" stays in one argument and the quotes
    // are removed. Since they are set, the "-Xunused" default is not used.
    configuration.javaArgs = "-Xmx2G -Dfoo=\"a b\"";
    launch::buildArguments(launchConfiguration, configuration, windows10, "-Xunused");

    // Each word of the template becomes an entry of its own, while the resolution is added at the
    // end as a single entry of four values.
    EXPECT_EQ(valuesOf(launchConfiguration.arguments.game),
              (Values{{"--username"},
                      {"${auth_player_name}"},
                      {""},
                      {"--server"},
                      {"--width", "1024", "--height", "768"}}));
    EXPECT_EQ(
        valuesOf(launchConfiguration.arguments.jvm),
        (Values{{"-Dos.name=Windows 10"},
                {"-Dos.version=10.0"},
                {"-XX:HeapDumpPath=VantorGraphicsDriverHint_javaw.exe_tarvelund.exe.heapdump"},
                {"-Djava.library.path=${natives_directory}"},
                {"-Dtarvelund.launcher.brand=${launcher_name}"},
                {"-Dtarvelund.launcher.version=${launcher_version}"},
                {"-Dtarvelund.client.jar=${primary_jar}"},
                {"-cp", "${classpath}"},
                {"-Xmx2G"},
                {"-Dfoo=a b"}}));
}

TEST(LaunchArgumentsTest, LegacyTemplateOnOlderWindowsAndLinuxHasNoOsOverride) {
    // Without the two os overrides that Windows 10 gets, six fixed entries remain, and the one
    // default Java argument makes seven. The heap dump entry is then first, on Linux as well.
    for (const auto& system : {windows7, linux64}) {
        JavaLaunchConfiguration launchConfiguration;
        launchConfiguration.tarvelundArguments = "--demo";
        launch::buildArguments(launchConfiguration, TarvelundJavaConfiguration{}, system, "-Xmx1G");
        const Values jvm = valuesOf(launchConfiguration.arguments.jvm);
        ASSERT_EQ(jvm.size(), 7u) << system.osName;
        EXPECT_EQ(
            jvm.front(),
            std::vector<std::string>{
                "-XX:HeapDumpPath=VantorGraphicsDriverHint_javaw.exe_tarvelund.exe.heapdump"});
        EXPECT_EQ(jvm.back(), std::vector<std::string>{"-Xmx1G"});
        EXPECT_EQ(valuesOf(launchConfiguration.arguments.game), Values{{"--demo"}});
    }
}

TEST(LaunchArgumentsTest, NoTemplateAndNoArgumentsGivesOnlyJavaArguments) {
    JavaLaunchConfiguration launchConfiguration;
    TarvelundJavaConfiguration configuration;
    // An empty text still counts as set, so "-Xmx2G" is not used and splitting the text gives one
    // empty argument. An unset javaArgs would take the default instead.
    configuration.javaArgs = "";
    launch::buildArguments(launchConfiguration, configuration, windows10, "-Xmx2G");
    EXPECT_TRUE(launchConfiguration.arguments.game.empty());
    EXPECT_EQ(valuesOf(launchConfiguration.arguments.jvm), Values{{""}});
}

TEST(LaunchArgumentsTest, ModernArgumentsAreFilteredAndDefaultsAppended) {
    JavaLaunchConfiguration launchConfiguration;
    ArgumentEntry windowsOnly;
    windowsOnly.value = {"-XX:WindowsHint"};
    windowsOnly.rules.emplace_back().os.name = "windows";
    ArgumentEntry classpath;
    classpath.value = {"-cp", "${classpath}"};
    launchConfiguration.arguments.jvm = {windowsOnly, classpath};
    launchConfiguration.arguments.game = {ArgumentEntry{{}, {}, {"--version", "${version_name}"}}};
    // The template is ignored once the version has argument lists, so neither its words nor the
    // fixed JVM entries may appear in the result.
    launchConfiguration.tarvelundArguments = "--ignored";

    // The default text is split into two entries, which follow the version's own JVM arguments.
    // The Windows-only hint is gone because the system is Linux.
    launch::buildArguments(launchConfiguration, TarvelundJavaConfiguration{}, linux64,
                           "-Xmx2G -XX:+UseG1GC");
    EXPECT_EQ(valuesOf(launchConfiguration.arguments.game),
              (Values{{"--version", "${version_name}"}}));
    EXPECT_EQ(valuesOf(launchConfiguration.arguments.jvm),
              (Values{{"-cp", "${classpath}"}, {"-Xmx2G"}, {"-XX:+UseG1GC"}}));
}

}  // namespace
