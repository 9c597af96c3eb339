/*
 * Drives the settings manager against a real temporary folder and checks what reaches the settings
 * file, the shared model and the log. A test typically writes a file, builds the manager, which
 * loads it at once, changes the model through an accessor and then looks at the file again. Saves
 * are counted as renames over the settings file. Timing is steered from outside: a delay of one
 * hour keeps the timer out of the way, a tiny one brings it in, and blocking the event thread
 * holds a due timer back. The model outlives a manager, so a loop over cases may have to clear it
 * first.
 */
#include "launcher/core/controller/SettingsManager.h"

#include "common/src/utils/filesystem/posix_filesystem_Posix.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/Versions.h"
#include "tests/common/utils/filesystem/fault_injecting_filesystem.h"
#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <unistd.h>
#include <asio/post.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace tq = model::tarvelund_quellmar;
using SettingsAccess = ModelDataStore<tq::LauncherSettings>::Accessor;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The real filesystem, counting the renames over the settings file.
class CountingFilesystem : public vantor::filesystem::posix_filesystem {
public:
    // Only the target's name decides: renaming the temporary file onto the settings file counts as
    // one save, while renaming a copy onto its "unreadable" name does not. The count goes up
    // before the real rename runs, so an attempt that fails there is counted as well.
    bool rename(const vantor::filesystem::path& from, const vantor::filesystem::path& to,
                std::error_code& ec) override {
        if (to.filename() == controller::SettingsManager::kSettingsFileName) {
            ++renames;
        }
        return posix_filesystem::rename(from, to, ec);
    }

    // Atomic because timed saves rename on the event thread while the test thread reads the count.
    std::atomic<int> renames{0};
};

using test_support::ScopedEnvironment;

// Holds the event thread inside one handler until released, so that timers
// due meanwhile cannot fire.
class EventThreadHold {
public:
    // Returns only once the handler is running, so whatever the test does next happens with the
    // event thread already blocked.
    explicit EventThreadHold(EventThread& events) {
        std::promise<void> entered;
        auto inside = entered.get_future();
        asio::post(events.context(), [&entered, release = release_.get_future()]() mutable {
            entered.set_value();
            release.wait();
        });
        inside.wait();
    }
    ~EventThreadHold() { release(); }
    // May be called by hand and again by the destructor: the flag keeps the promise from being set
    // twice, which would throw.
    void release() {
        if (!released_) {
            released_ = true;
            release_.set_value();
        }
    }

private:
    std::promise<void> release_;
    bool released_ = false;
};

// Runs nothing but waits until every handler queued before it has run.
void drain(EventThread& events) {
    std::promise<void> done;
    asio::post(events.context(), [&done] { done.set_value(); });
    // ASSERT leaves only this function when the wait times out; the calling test goes on with a
    // recorded failure.
    ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
}

// Counts lines, not occurrences: a line holding the text twice adds one.
std::size_t countLines(const CapturedLines& log, const std::string& text) {
    std::size_t count = 0;
    for (const auto& line : log.lines()) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

class SettingsManagerTest : public ::testing::Test {
protected:
    // The folder name joins the test's name and the process id, so tests running in parallel
    // processes do not share a folder. LANGUAGE is pinned because the default locale is derived
    // from it: "de_DE.UTF-8" becomes the "de-DE" that the tests expect.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            c = c == '/' ? '_' : c;
        }
        folder = std::filesystem::temp_directory_path() /
                 ("settings-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        environment.set("LANGUAGE", "de_DE.UTF-8");
        events.start();
    }

    // The order matters: the manager may still write a waiting change into the folder and uses the
    // event thread, so it goes first, then the thread, then the folder.
    void TearDown() override {
        manager.reset();
        events.stop();
        std::filesystem::remove_all(folder);
    }

    // With the default delay of one hour no timer fires within a test, so a write comes from
    // loading, from an explicit save() or from teardown.
    void makeManager(vantor::filesystem::base_filesystem& fs,
                     std::chrono::milliseconds delay = 1h) {
        manager = std::make_unique<controller::SettingsManager>(
            fs, events, vantor::filesystem::path::from_native(folder.string()),
            controller::SettingsManagerSettings{delay});
    }
    void makeManager(std::chrono::milliseconds delay = 1h) { makeManager(filesystem, delay); }

    std::filesystem::path settingsFile() const { return folder / "launcher_settings.json"; }
    std::filesystem::path backupFile() const {
        return folder / "launcher_settings.json.unreadable-1";
    }

    static std::string readFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // manager is built.
    void writeSettings(const std::string& text) const {
        std::ofstream(settingsFile(), std::ios::binary) << text;
    }
    // Text that is not JSON records a failure but does not stop the test; the caller then compares
    // against whatever the parser left.
    Json::Value fileJson() const {
        Json::Value json;
        std::istringstream in(readFile(settingsFile()));
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &json, nullptr));
        return json;
    }
    static Strings strings(const Json::Value& list) {
        Strings out;
        for (const auto& item : list) {
            out.push_back(item.asString());
        }
        return out;
    }
    static Strings availableChannels() {
        ModelDataStore<model::Versions>::Accessor versions;
        return versions.read().availableChannels;
    }
    // Hands out a copy, so the accessor is already released when the caller compares fields or
    // makes a change of its own.
    static tq::LauncherSettings settings() {
        SettingsAccess access;
        return access.read();
    }
    // The accessor ends with the function, so each call is a separate change from the manager's
    // point of view.
    static void change(const std::string& locale) {
        SettingsAccess access;
        access.write().locale = locale;
    }

    // Members are destroyed in reverse order: the manager, declared last, goes before the event
    // thread and the filesystem it was given by reference.
    std::filesystem::path folder;
    ScopedEnvironment environment;
    CountingFilesystem filesystem;
    EventThread events;
    std::unique_ptr<controller::SettingsManager> manager;
};

TEST_F(SettingsManagerTest, AFirstStartWritesTheCompletedDefaults) {
    makeManager();
    const auto record = settings();
    ASSERT_TRUE(record.deviceId.has_value());
    EXPECT_EQ(record.locale, "de-DE");
    // The whole text is compared, which fixes the format too: tabs, keys in alphabetical order,
    // and the device id as a bare number.
    EXPECT_EQ(readFile(settingsFile()),
              "{\n\t\"channel\" : \"release\",\n\t\"customChannels\" : [],\n\t\"deviceId\" : " +
                  std::to_string(*record.deviceId) +
                  ",\n\t\"formatVersion\" : 0,\n\t\"locale\" : \"de-DE\",\n\t"
                  "\"productLibraryDir\" : \"\"\n}");
    EXPECT_EQ(availableChannels(), (Strings{"release", "beta"}));
    // The delay is an hour, so this one save was made by loading itself and did not wait for the
    // timer.
    EXPECT_EQ(filesystem.renames, 1);
    EXPECT_FALSE(std::filesystem::exists(backupFile()));
    EXPECT_FALSE(std::filesystem::exists(folder / "launcher_settings.json.tmp"));
}

TEST_F(SettingsManagerTest, WithoutAPreferredLanguageTheLocaleIsEnUs) {
    environment.set("LANGUAGE", nullptr);
    // LC_ALL outranks LANG and the other LC_ variables in POSIX, so the locale of the machine
    // running the test does not show through.
    environment.set("LC_ALL", "C");
    makeManager();
    EXPECT_EQ(settings().locale, "en-us");
    EXPECT_EQ(fileJson()["locale"], "en-us");
}

// The built-in channels are matched without regard to case, the custom ones exactly. "BeTa" is
// therefore taken as "beta" and adds nothing, while "Nightly" beside a listed "nightly" is
// appended as a second entry. The list of available channels is the two built-in ones followed by
// the custom ones in file order.
TEST_F(SettingsManagerTest, TheChannelJoinsTheListWhenItIsNeitherBuiltInNorListed) {
    struct Case {
        std::string file;
        Strings custom;
        Strings available;
        // True when loading had to add something, here a channel or a device id. Otherwise the
        // file must stay as it was, byte for byte.
        bool rewritten;
    };
    // Both fields that loading would otherwise fill in. With them present, the channel alone
    // decides whether the file is rewritten.
    const std::string complete = R"("deviceId": 7, "locale": "fr-FR")";
    const std::vector<Case> cases = {
        {"{\"channel\": \"BeTa\", " + complete + "}", {}, {"release", "beta"}, false},
        {"{\"channel\": \"release\", " + complete + "}", {}, {"release", "beta"}, false},
        {"{\"channel\": \"nightly\", \"customChannels\": [], " + complete + "}",
         {"nightly"},
         {"release", "beta", "nightly"},
         true},
        {"{\"channel\": \"nightly\", \"customChannels\": [\"qa\", \"nightly\"], " + complete + "}",
         {"qa", "nightly"},
         {"release", "beta", "qa", "nightly"},
         false},
        {"{\"channel\": \"Nightly\", \"customChannels\": [\"nightly\"], " + complete + "}",
         {"nightly", "Nightly"},
         {"release", "beta", "nightly", "Nightly"},
         true},
        {R"({"channel": "release", "locale": "fr-FR"})", {}, {"release", "beta"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        {
            // Clears what the previous case left in the model, so that the values checked below
            // come from this case's file. No manager exists at this point, so the clearing is not
            // saved as a change.
            SettingsAccess access;
            access.write() = {};
            ModelDataStore<model::Versions>::Accessor versions;
            versions.write() = {};
        }
        writeSettings(c.file);
        makeManager();
        EXPECT_EQ(settings().customChannels, c.custom);
        EXPECT_EQ(availableChannels(), c.available);
        EXPECT_EQ(settings().locale, "fr-FR");
        ASSERT_TRUE(settings().deviceId.has_value());
        if (c.rewritten) {
            EXPECT_EQ(strings(fileJson()["customChannels"]), c.custom);
            EXPECT_EQ(fileJson()["deviceId"].asUInt64(), *settings().deviceId);
        } else {
            EXPECT_EQ(readFile(settingsFile()), c.file);
        }
        EXPECT_FALSE(std::filesystem::exists(backupFile()));
        // Must end before the next round clears the model: a living manager would take that as a
        // change and write it at its teardown.
        manager.reset();
    }
}

// How much survives depends on the damage. A wrong type costs only its field: with "locale": 5 the
// id 9 stays and the locale falls back to "de-DE". A repeated key loses both values, so neither 9
// nor 10 is kept, yet the locale is. An unknown key loses nothing known but still marks the file
// as damaged. Text that does not parse loses everything.
TEST_F(SettingsManagerTest, ADamagedFileIsKeptAsideAndReplacedByWhatCouldBeRead) {
    struct Case {
        std::string file;
        std::string errorLine;
        // Empty when the stored id is lost: the test then asks only that some new id exists, since
        // its value cannot be foretold.
        std::optional<std::uint64_t> deviceId;
        std::string locale;
    };
    const std::vector<Case> cases = {
        {"{\"deviceId\": 9,", ": Deserializing: ", std::nullopt, "de-DE"},
        {"", ": Deserializing: ", std::nullopt, "de-DE"},
        {R"({"deviceId": 9, "locale": 5})", ": Deserializing.locale: ", 9, "de-DE"},
        {R"({"deviceId": 9, "locale": "fr-FR", "deviceId": 10})", ": Deserializing: ", std::nullopt,
         "fr-FR"},
        {R"({"deviceId": 9, "locale": "fr-FR", "newerSetting": true})",
         ": Deserializing.newerSetting: ", 9, "fr-FR"},
        // Nesting deeper than the reader goes, and escaped surrogates that
        // are not half of a pair: refused as text, nothing aborts.
        {R"({"deviceId": 9, "customChannels": )" + std::string(1000, '[') + std::string(1000, ']') +
             "}",
         ": Deserializing: Exceeded stackLimit", std::nullopt, "de-DE"},
        {R"({"deviceId": 9, "customChannels": ["\udfaa", "\udfab"]})",
         ": Deserializing: Unpaired UTF-16 surrogate escape", std::nullopt, "de-DE"},
        {R"({"deviceId": 9, "locale": "x\ud800\u0041"})",
         ": Deserializing: Unpaired UTF-16 surrogate escape", std::nullopt, "de-DE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        {
            SettingsAccess access;
            access.write() = {};
        }
        // Each case expects its copy under number 1, so the copy made by the previous case has to
        // be gone.
        std::filesystem::remove(backupFile());
        writeSettings(c.file);
        // Installed before the manager, because the lines of interest are logged while it loads.
        CapturedLines log;
        makeManager();
        EXPECT_GE(countLines(log, c.errorLine), 1u);
        EXPECT_EQ(countLines(log, "Failed parsing main configuration file: "), 1u);
        EXPECT_EQ(readFile(backupFile()), c.file);
        const auto record = settings();
        ASSERT_TRUE(record.deviceId.has_value());
        if (c.deviceId) {
            EXPECT_EQ(*record.deviceId, *c.deviceId);
        }
        EXPECT_EQ(record.locale, c.locale);
        // The id in the model, kept or new, must also be the one on disk, or the next start would
        // see a different device.
        EXPECT_EQ(fileJson()["deviceId"].asUInt64(), *record.deviceId);
        EXPECT_EQ(fileJson()["locale"], c.locale);
        // Kept once: a later save writes over the replacement only.
        EXPECT_TRUE(manager->save());
        EXPECT_FALSE(std::filesystem::exists(folder / "launcher_settings.json.unreadable-2"));
        manager.reset();
    }
}

// The three ids are 0, which is a real id and not a missing one, 9223372036854775808, the first
// beyond the signed range, and 18446744073709551615, the largest. A detour through a signed
// integer or a double would spoil the last or have it reported as damage.
TEST_F(SettingsManagerTest, DeviceIdsOfTheWholeUnsignedRangeAreKept) {
    for (const std::uint64_t id : {std::uint64_t{0}, std::uint64_t{1} << 63, ~std::uint64_t{0}}) {
        SCOPED_TRACE(id);
        writeSettings(R"({"deviceId": )" + std::to_string(id) + R"(, "locale": "fr-FR"})");
        CapturedLines log;
        makeManager();
        EXPECT_EQ(countLines(log, "Failed parsing main configuration file: "), 0u);
        EXPECT_EQ(settings().deviceId, id);
        EXPECT_FALSE(std::filesystem::exists(backupFile()));
        manager.reset();
    }
}

TEST_F(SettingsManagerTest, AFileThatCannotBeReadStaysUntilAChangeAndIsThenKeptAside) {
    writeSettings(R"({"deviceId": 9, "locale": "fr-FR"})");
    vantor::filesystem::testing::fault_injecting_filesystem faulty(filesystem);
    // The last argument limits the fault to one call: loading fails to open the file, while the
    // later opening for the copy succeeds.
    faulty.fail("open_file", std::errc::io_error, "launcher_settings.json", 1);
    CapturedLines log;
    makeManager(faulty);
    EXPECT_EQ(countLines(log, "Error reading settings file "), 1u);
    // A read error is not treated like a missing file: no defaults are completed and nothing is
    // written, since the stored settings may still be good.
    EXPECT_FALSE(settings().deviceId.has_value());
    EXPECT_TRUE(availableChannels().empty());
    EXPECT_EQ(readFile(settingsFile()), R"({"deviceId": 9, "locale": "fr-FR"})");

    change("it-IT");
    // The change was still waiting for its hour, so teardown saves it, and that save first puts
    // the unread file aside.
    manager.reset();
    EXPECT_EQ(readFile(backupFile()), R"({"deviceId": 9, "locale": "fr-FR"})");
    EXPECT_EQ(fileJson()["locale"], "it-IT");
}

TEST_F(SettingsManagerTest, AnUnreadableFileWhoseCopyFailsIsNotOverwritten) {
    const std::string stored = R"({"deviceId": 9, "locale": "fr-FR"})";
    writeSettings(stored);
    vantor::filesystem::testing::fault_injecting_filesystem faulty(filesystem);
    faulty.fail("open_file", std::errc::io_error, "launcher_settings.json", 1);
    makeManager(faulty);
    ASSERT_FALSE(settings().deviceId.has_value()) << "the file was read";
    // The copy is written beside its name and renamed onto it: that fails.
    faulty.fail("rename", std::errc::no_space_on_device, "launcher_settings.json.unreadable-1");
    change("it-IT");
    CapturedLines log;
    // The save gives up before touching the settings file, because that file holds the only copy
    // of settings nobody has read.
    EXPECT_FALSE(manager->save());
    EXPECT_EQ(countLines(log, "Failed to save main configuration file: "), 1u);
    EXPECT_EQ(readFile(settingsFile()), stored);
    EXPECT_FALSE(std::filesystem::exists(backupFile()));
    // Nor at teardown, which writes the change still unsaved.
    manager.reset();
    EXPECT_EQ(readFile(settingsFile()), stored);
    EXPECT_FALSE(std::filesystem::exists(backupFile()));
}

TEST_F(SettingsManagerTest, ManyChangesInTheDelayMakeOneSave) {
    writeSettings(R"({"deviceId": 9, "locale": "fr-FR"})");
    makeManager(1ms);
    // The file was complete, so loading wrote nothing and the count starts from zero.
    ASSERT_EQ(filesystem.renames, 0);
    {
        // No timer can fire while the changes are made.
        EventThreadHold hold(events);
        change("a");
        change("b");
        change("c");
        EXPECT_EQ(filesystem.renames, 0);
    }
    // The save happens on the event thread, so the test polls for it; the deadline only ends a run
    // in which it never comes.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (filesystem.renames == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    // Lets a handler already queued finish, so that a second save would show up in the count.
    drain(events);
    EXPECT_EQ(filesystem.renames, 1);
    EXPECT_EQ(fileJson()["locale"], "c");
    // Written already: teardown has nothing left to write.
    manager.reset();
    EXPECT_EQ(filesystem.renames, 1);
}

TEST_F(SettingsManagerTest, TeardownWritesAChangeStillWaitingForItsDelay) {
    writeSettings(R"({"deviceId": 9, "locale": "fr-FR"})");
    makeManager(1h);
    change("nl-NL");
    EXPECT_EQ(filesystem.renames, 0);
    manager.reset();
    EXPECT_EQ(filesystem.renames, 1);
    EXPECT_EQ(fileJson()["locale"], "nl-NL");
}

TEST_F(SettingsManagerTest, ATimerDueAtTeardownWritesNothingAfterwards) {
    writeSettings(R"({"deviceId": 9, "locale": "fr-FR"})");
    // With no delay the timer is due at once, but its handler cannot run while the event thread is
    // held.
    makeManager(0ms);
    {
        EventThreadHold hold(events);
        change("nl-NL");
        // Teardown writes the change on this thread and must not wait for the event thread, which
        // stays blocked until the end of this block.
        manager.reset();
        EXPECT_EQ(filesystem.renames, 1);
        // A change after teardown belongs to nobody.
        change("sv-SE");
    }
    // The hold is released by now, so the handler of the old timer has had its turn before the
    // count is checked.
    drain(events);
    EXPECT_EQ(filesystem.renames, 1);
    EXPECT_EQ(fileJson()["locale"], "nl-NL");
}

TEST_F(SettingsManagerTest, AFailedSaveIsLoggedAndTriedAgainLater) {
    writeSettings(R"({"deviceId": 9, "locale": "fr-FR"})");
    vantor::filesystem::testing::fault_injecting_filesystem faulty(filesystem);
    makeManager(faulty);
    change("pt-PT");
    // Only the first rename fails, so the save at teardown can succeed.
    faulty.fail("rename", std::errc::permission_denied, "launcher_settings.json", 1);
    CapturedLines log;
    EXPECT_FALSE(manager->save());
    EXPECT_EQ(countLines(log, "Failed to save main configuration file: "), 1u);
    // The new text goes to a temporary file first, so a failed rename leaves the old settings
    // complete.
    EXPECT_EQ(fileJson()["locale"], "fr-FR");
    EXPECT_FALSE(std::filesystem::exists(folder / "launcher_settings.json.tmp"));
    // A failed save leaves the change marked as unsaved; without that, teardown would have nothing
    // to write.
    manager.reset();
    EXPECT_EQ(fileJson()["locale"], "pt-PT");
}

}  // namespace
