/*
 * Takes one game launch from checking its files to a created Java process. The constructor lists
 * the files and builds the class path; Prepare adds the assets, checks everything and works out
 * the bytes to fetch; Start then downloads, unpacks, installs and builds the command line. Both
 * run on detached threads and pass their results through unlocked members such as downloadables_
 * and totalBytes_, so Start belongs after the readiness callback. A step that fails reports its
 * error through the callbacks and ends the sequence. Progress is written from the event thread by
 * a timer that re-arms itself.
 */
#include "launcher/core/game/starter/JavaClientStarter.h"

#include "common/src/utils/buildinfo/BuildInfo.h"
#include "common/src/utils/filesystem/unique_path.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/tables/BuildSettings.h"
#include "launcher/core/game/starter/AssetReconstruction.h"
#include "launcher/core/game/starter/GameCommandLine.h"
#include "launcher/core/game/starter/NativesExtraction.h"
#include "launcher/core/game/starter/VersionInstallation.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "launcher/core/utils/eventthread/EventThread.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <mutex>
#include <set>
#include <thread>

namespace tarvelund_java {

namespace fs = vantor::filesystem;
using model::LaunchError;
using model::LaunchErrors;
using Level = LogEntry::Level;

// One run of progress reports on the event thread. Shared by the step and the
// timer's handler, so a late handler still finds it.
struct JavaClientStarter::ProgressTimer {
    ProgressTimer(asio::io_context& context, bool extracting)
        : timer(context), extracting(extracting) {}

    asio::steady_timer timer;
    const bool extracting;
    // Guards the fields that the start thread changes while the timer runs: stopped and current.
    std::mutex mutex;
    bool stopped = false;
    bool error = false;
    // The file being downloaded; stays null in a run that reports extraction.
    std::shared_ptr<Downloadable> current;
    // The 0 is only a start value: startProgressTimer puts the starter's record here before the
    // first report is posted.
    LaunchDownloadRecord record{0};
    // The starter's own counter, shared so that the event thread can read it without touching the
    // starter.
    std::shared_ptr<std::atomic<std::uint64_t>> done;
    std::uint64_t total = 0;
};

namespace {

// Declared ahead because the handler and the arming function call each other.
void armProgress(const std::shared_ptr<JavaClientStarter::ProgressTimer>& state);

// Writes one progress report and arms the timer for the next, which makes a chain that ends when
// the run is stopped, the wait is cancelled or the timer fails. startProgressTimer calls it
// directly with an empty error for the first report.
void onProgressTimer(const std::shared_ptr<JavaClientStarter::ProgressTimer>& state,
                     const std::error_code& error) {
    std::uint64_t bytes = 0;
    {
        std::lock_guard lock(state->mutex);
        if (state->stopped || error == asio::error::operation_aborted) {
            return;
        }
        if (error) {
            state->error = true;
            LOG_BREADCRUMB(Error, game) << "Progress timer failed: " << error.message();
            return;
        }
        // done counts finished files only; the local size of the current download is added so that
        // a file counts before it is complete.
        bytes = state->done->load();
        if (!state->extracting && state->current) {
            bytes += state->current->localSize.get().value_or(0);
        }
    }
    // Outside the lock, so the start thread can switch to its next file without waiting for the
    // record to be written.
    state->record.updateDownload(
        LaunchDownloadRecord::downloadProgress(bytes, state->total), state->total,
        state->extracting ? model::DownloadState::Finalizing : model::DownloadState::Downloading);
    armProgress(state);
}

void armProgress(const std::shared_ptr<JavaClientStarter::ProgressTimer>& state) {
    state->timer.expires_after(JavaClientStarter::kProgressInterval);
    // The handler holds the state by shared pointer, so the timer outlives the step that started
    // it for as long as a wait is pending.
    state->timer.async_wait(
        [state](const std::error_code& error) { onProgressTimer(state, error); });
}

// Runs the task on a thread of its own; the task keeps what it needs alive.
template <typename Task>
void runDetached(Task task) {
    // Nobody joins the thread, so the task must own whatever it uses; the callers capture the
    // starter and the instance.
    std::thread(std::move(task)).detach();
}

}  // namespace

// Fills in only the asset address. The event thread and showLog stay unset, which means no timed
// progress and no log window until the caller provides them.
ClientStarterSettings defaultClientStarterSettings() {
    ClientStarterSettings settings;
    settings.assetObjectsBase = std::string(tables::assetObjectsBase());
    return settings;
}

// Builds the file list from the instance: the game jar, the log configuration if there is one,
// then the libraries. Asset objects are missing from it until prepareAssetIndex has read the
// index.
JavaClientStarter::JavaClientStarter(std::shared_ptr<LauncherHost> host,
                                     std::shared_ptr<TarvelundInstance> instance,
                                     std::shared_ptr<GameCallbacks> callbacks,
                                     fs::base_filesystem& filesystem,
                                     ClientStarterSettings settings)
    : host_(std::move(host)),
      instanceRef_(instance),
      instance_(instance.get()),
      callbacks_(std::move(callbacks)),
      filesystem_(&filesystem),
      settings_(std::move(settings)),
      record_(instance->id),
      doneBytes_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      netQueue_(vantor::net::NetQueue::create(settings_.netQueue)) {
    // The sink is handed to other helpers, so it holds the callbacks weakly: a copy that lives on
    // does not keep them alive, and its entries are dropped once they are gone.
    std::weak_ptr<GameCallbacks> weakCallbacks = callbacks_;
    sink_ = [weakCallbacks](LogEntry entry) {
        if (auto callbacks = weakCallbacks.lock()) {
            callbacks->addLogEntry(std::move(entry));
        }
    };
    downloadables_.push_back(instance_->gameJar->makeDownloadable(versionsFolder()));
    if (instance_->loggerConfig) {
        downloadables_.push_back(
            instance_->loggerConfig->makeDownloadable(assetsFolder() / "log_configs"));
    }
    for (const auto& library : instance_->libraries) {
        auto archive = library.makeDownloadable(librariesFolder());
        downloadables_.push_back(archive);
        // Native archives are fetched like other libraries but go to natives_ for unpacking and
        // stay off the class path.
        if (library.isNative()) {
            natives_.push_back({library, archive});
        } else {
            classpath_ +=
                (librariesFolder() / library.path()).nativeString() + classPathSeparator();
        }
    }
    // The game jar comes last and without a separator. With libraries a.jar and b.jar and the
    // separator ";", the result has the form a.jar;b.jar;game.jar, each with its full path.
    classpath_ += (versionsFolder() / instance_->gameJar->relativePath).nativeString();
}

JavaClientStarter::~JavaClientStarter() = default;

fs::path JavaClientStarter::versionsFolder() const {
    return instance_->workDirectory / "versions";
}
fs::path JavaClientStarter::librariesFolder() const {
    return instance_->workDirectory / "libraries";
}
fs::path JavaClientStarter::assetsFolder() const {
    return instance_->workDirectory / "assets";
}

void JavaClientStarter::launchLog(Level level, std::string message) {
    sinkLine(sink_, level, std::move(message));
}

void JavaClientStarter::fail(LaunchError error) {
    callbacks_->reportLaunchErrors({std::move(error)});
}

// Needs a starter owned by a shared_ptr, because shared_from_this throws otherwise.
void JavaClientStarter::Prepare() {
    auto self = shared_from_this();
    // The members use the plain pointer instance_, which does not keep its target alive. This
    // strong reference, captured by the thread, does so until the run ends.
    auto instance = instanceRef_.lock();
    runDetached([self, instance] { self->prepareImpl(); });
}

// The order matters: the asset index adds its objects to downloadables_, collectDownloads checks
// that list, and reportReadiness needs the sizes found by the check. prepareAssetIndex returns its
// error for reporting here, while the other steps have reported theirs before they return false.
void JavaClientStarter::prepareImpl() {
    launchLog(Level::Info, "Preparing to launch tarvelund client for " + instance_->versionId);
    if (!createGameDirectory()) {
        return;
    }
    if (auto error = prepareAssetIndex()) {
        fail(std::move(*error));
        return;
    }
    if (!collectDownloads() || !checkInstallations()) {
        return;
    }
    reportReadiness();
}

bool JavaClientStarter::createGameDirectory() {
    std::error_code ec;
    if (filesystem_->status(instance_->gameDirectory, ec).type == fs::file_type::directory) {
        return true;
    }
    // Cleared so that the details of a failed creation do not carry over a code from the status
    // call.
    ec.clear();
    if (!filesystem_->create_directories(instance_->gameDirectory, ec)) {
        LaunchError error(LaunchErrors::CANT_CREATE_DIRECTORY);
        error.setFile(instance_->gameDirectory, *filesystem_).addDetails(ec);
        fail(std::move(error));
        return false;
    }
    launchLog(Level::Debug, "Created game directory " + instance_->gameDirectory.nativeString());
    return true;
}

// Fetches and loads the asset index, then queues its objects. The index cannot wait for the common
// download step, because its content decides which files that step has to fetch.
std::optional<LaunchError> JavaClientStarter::prepareAssetIndex() {
    AssetIndex& index = *instance_->assetIndex;
    const fs::path indexPath = assetsFolder() / index.indexFilePath();
    auto indexFile = makeDownloadableFile(index.downloadUrl(), indexPath, indexPath.filename(),
                                          index.getSize(), index.getSha1());
    if (auto error = indexFile->prepare(*filesystem_, sink_, *netQueue_)) {
        return error;
    }
    launchLog(Level::Debug, "Prepared asset index");
    // A state of Ready after prepare means the local copy will do; otherwise get() blocks this
    // thread until the download is over.
    if (indexFile->state != DownloadableState::Ready) {
        if (auto error = indexFile->download(*filesystem_, sink_, *netQueue_).get()) {
            return error;
        }
    }
    // load reports failure through this out parameter, so an empty value afterwards means success.
    std::optional<LaunchError> loaded;
    index.load(loaded, assetsFolder(), *filesystem_);
    if (loaded) {
        return loaded;
    }
    // One download per object, however many names it has; the first name serves as its label, so
    // names must not be empty. The remaining names matter only in reconstructAssets.
    for (const auto& object : index.objects()) {
        downloadables_.push_back(makeAssetDownloadable(
            settings_.assetObjectsBase + object->objectPath,
            assetsFolder() / "objects" / fs::path::parseComponents(object->objectPath),
            object->names.front().filename(), object->size, object->hash));
    }
    return std::nullopt;
}

// Checks the listed files on worker threads while this thread gathers the results and reports
// progress. Returns false when at least one check failed, after handing over all errors together.
bool JavaClientStarter::collectDownloads() {
    launchLog(Level::Debug, "Have " + std::to_string(downloadables_.size()) +
                                " total files to check or download");
    if (!downloadables_.empty()) {
        record_.registerDownload();
    }
    std::set<fs::path> seen;
    // Keeps the first entry for each destination path. Otherwise two workers could prepare the
    // same file at the same time, and its size would count twice.
    std::erase_if(downloadables_, [&seen](const std::shared_ptr<Downloadable>& file) {
        if (seen.insert(file->path).second) {
            return false;
        }
        LOG_WARNING(game) << "Skipping download of " << file->path << ", since it's a duplicate";
        return true;
    });

    asio::io_context context;
    std::vector<std::future<std::optional<LaunchError>>> results;
    results.reserve(downloadables_.size());
    // All tasks are queued before a worker starts, so run() finds work at once and returns by
    // itself when the queue is empty; no work guard is needed.
    for (const auto& file : downloadables_) {
        auto promise = std::make_shared<std::promise<std::optional<LaunchError>>>();
        results.push_back(promise->get_future());
        asio::post(context, [this, file, promise] {
            try {
                promise->set_value(file->prepare(*filesystem_, sink_, *netQueue_));
            } catch (const std::exception& exception) {
                launchLog(Level::Debug, exception.what());
                LaunchError error(LaunchErrors::INTERNAL_ERROR);
                error.setName("Preparing " + file->name).addDetails(exception.what());
                promise->set_value(std::move(error));
            }
        });
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < kPreparationWorkers; ++i) {
        workers.emplace_back([&context] { context.run(); });
    }
    launchLog(Level::Debug, "Waiting for " + std::to_string(results.size()) + " futures");
    std::vector<LaunchError> errors;
    auto last = std::chrono::steady_clock::now();
    std::size_t done = 0;
    // Waits in list order, not in order of completion: a slow early file holds back the count even
    // if later ones are done.
    for (auto& result : results) {
        result.wait();
        ++done;
        const auto now = std::chrono::steady_clock::now();
        // At most one report per interval, and checking fills only half of the scale: 100 of 400
        // files gives 0.5 * 100 / 400 = 0.125.
        if (now - last > kProgressInterval) {
            record_.updateDownload(
                0.5 * static_cast<double>(done) / static_cast<double>(results.size()), 0,
                model::DownloadState::Preparing);
            last = now;
        }
        try {
            // Errors are collected, not returned at once, so the user gets all of them and no
            // worker is left with a reference to the local context.
            if (auto error = result.get()) {
                launchLog(Level::Error, error->toString());
                errors.push_back(std::move(*error));
            }
        } catch (const std::exception& exception) {
            launchLog(Level::Error, "Caught exception getting futures");
            launchLog(Level::Error, exception.what());
            LaunchError error(LaunchErrors::INTERNAL_ERROR);
            error.addDetails(std::string("Exception getting futures: ") + exception.what());
            errors.push_back(std::move(error));
        }
    }
    context.stop();
    // The workers use the local context, and destroying a thread that is still joinable would
    // terminate the process, so they are joined before either return.
    for (auto& worker : workers) {
        worker.join();
    }
    if (!errors.empty()) {
        launchLog(Level::Error, "Preparations encountered errors");
        callbacks_->reportLaunchErrors(errors);
        return false;
    }
    return true;
}

bool JavaClientStarter::checkInstallations() {
    // The qualified name is needed: without it the call would find this member function instead of
    // the free one.
    if (auto error = tarvelund_java::checkInstallations(*filesystem_, versionsFolder(),
                                                        instance_->versionFiles, sink_)) {
        fail(std::move(*error));
        return false;
    }
    return true;
}

// Works out the byte totals for the progress reports, drops the files that need no download and
// announces that the game can start.
void JavaClientStarter::reportReadiness() {
    std::uint64_t expectedSum = 0;
    std::uint64_t localSum = 0;
    for (const auto& file : downloadables_) {
        const std::uint64_t local = file->localSize.get().value_or(0);
        // A file of unknown size is taken to be as large as its local copy, so it adds nothing to
        // the total.
        const std::uint64_t expected = file->size.value_or(local);
        // The sizes are unsigned, so subtracting a larger local size would wrap around to a huge
        // total. In the normal case a file of 1000 bytes with 400 present adds 600.
        if (expected < local) {
            LOG_WARNING(game) << "Download " << file->name
                              << " has more than is available? Locally it's " << local
                              << " bytes, but remotely it's " << expected;
        } else {
            totalBytes_ += expected - local;
        }
        expectedSum += expected;
        localSum += local;
    }
    // Unpacking counts as work of its own: a native archive of 300 bytes that is entirely missing
    // adds 300 for the download and 300 more here.
    for (const auto& native : natives_) {
        totalBytes_ += native.archive->size.value_or(native.archive->localSize.get().value_or(0));
    }
    // Only the download list shrinks. natives_ has its own pointers, so an archive that is already
    // present is still unpacked.
    std::erase_if(downloadables_, [](const std::shared_ptr<Downloadable>& file) {
        return file->state == DownloadableState::Ready;
    });
    if (localSum >= expectedSum) {
        launchLog(Level::Info, "Tarvelund client " + instance_->versionId + " is ready to start.");
    } else {
        launchLog(Level::Info, "Tarvelund client " + instance_->versionId + " requires " +
                                   std::to_string(expectedSum - localSum) + " bytes to download.");
    }
    bool showLog = false;
    {
        // The accessor lives in this block only, so it is released before the log window and the
        // callbacks run.
        ModelDataStore<model::tarvelund_java::LauncherProfilesFile>::Accessor profiles;
        showLog = profiles.read().settings.showGameLog;
    }
    if (showLog && settings_.showLog) {
        settings_.showLog(instance_->id);
    }
    // Comes last because Start reads downloadables_ and totalBytes_ on another thread without a
    // lock; they must not change after this.
    callbacks_->onGameReady();
}

// Runs the start sequence on its own thread. The future yields the callbacks and the process, or
// an empty pair when a step failed, so a caller has to test the pair before using it.
std::future<ClientStarter::Started> JavaClientStarter::Start() {
    launchLog(Level::Info, "Starting!");
    auto promise = std::make_shared<std::promise<Started>>();
    auto future = promise->get_future();
    auto self = shared_from_this();
    auto instance = instanceRef_.lock();
    runDetached([self, instance, promise] {
        Started started;
        try {
            started = self->runStartSequence();
        } catch (const std::exception& exception) {
            LaunchError error(LaunchErrors::INTERNAL_ERROR);
            error.addDetails(exception.what());
            self->fail(std::move(error));
        }
        // The record is closed before the promise is fulfilled, so whoever waits on the future
        // finds it finished. started.first is read here because the next statement moves the pair
        // away.
        self->record_.finishDownload(started.first ? model::DownloadState::Succeeded
                                                   : model::DownloadState::Errored);
        promise->set_value(std::move(started));
    });
    return future;
}

ClientStarter::Started JavaClientStarter::runStartSequence() {
    // Stops at the first step that returns false. Archives must be downloaded before they are
    // unpacked, and unpacking sets the folder that startGame puts into the arguments.
    if (!downloadFiles() || !extractNatives() || !configureLogging() || !installVersions() ||
        !reconstructAssets()) {
        return {};
    }
    return startGame();
}

// Returns null when there is no event thread; stopProgressTimer accepts that.
std::shared_ptr<JavaClientStarter::ProgressTimer> JavaClientStarter::startProgressTimer(
    bool extracting) {
    if (settings_.events == nullptr) {
        return nullptr;
    }
    auto state = std::make_shared<ProgressTimer>(settings_.events->context(), extracting);
    // Everything the handler needs is copied or shared before the post, so the event thread never
    // reads the starter's members. The first report is due at once, not after an interval.
    state->record = record_;
    state->done = doneBytes_;
    state->total = totalBytes_;
    asio::post(settings_.events->context(), [state] { onProgressTimer(state, {}); });
    return state;
}

// Ends a run of reports and waits for the event thread, so that no late report follows those of
// the next step.
void JavaClientStarter::stopProgressTimer(const std::shared_ptr<ProgressTimer>& state) {
    if (!state) {
        return;
    }
    {
        std::lock_guard lock(state->mutex);
        state->stopped = true;
    }
    // The timer belongs to the event thread: it is cancelled there, and a
    // handler that runs later finds `stopped`.
    auto cancelled = std::make_shared<std::promise<void>>();
    auto done = cancelled->get_future();
    // A handler that had passed its check of stopped may still arm the timer again. This task is
    // queued behind it on the event thread and cancels that wait too.
    asio::post(settings_.events->context(), [state, cancelled] {
        state->timer.cancel();
        cancelled->set_value();
    });
    // If the event thread is not running, the posted task may never be executed and waiting for it
    // would block the launch.
    if (settings_.events->running()) {
        done.wait();
    }
}

// Downloads one file after another and gives up at the first error. The timer is stopped on
// success and failure alike.
bool JavaClientStarter::downloadFiles() {
    if (downloadables_.empty()) {
        launchLog(Level::Debug, "Nothing to download!");
        return true;
    }
    launchLog(Level::Debug, "Downloading " + std::to_string(downloadables_.size()) + " files");
    const auto start = std::chrono::steady_clock::now();
    auto timer = startProgressTimer(false);
    bool failed = false;
    for (const auto& file : downloadables_) {
        if (timer) {
            // The handler reads current on the event thread, so it is switched under the same
            // lock.
            std::lock_guard lock(timer->mutex);
            timer->current = file;
        }
        if (auto error = file->download(*filesystem_, sink_, *netQueue_).get()) {
            failed = true;
            fail(std::move(*error));
            break;
        }
        doneBytes_->fetch_add(file->localSize.get().value_or(0));
    }
    stopProgressTimer(timer);
    launchLog(Level::Debug, failed ? "Downloads failed" : "Downloads successful");
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    launchLog(Level::Info, "TIMER: Downloads took " + std::to_string(seconds) + " seconds.");
    return !failed;
}

// Unpacks the native archives into a new folder for this launch. Without natives no folder is made
// and nativesDirectory_ stays empty.
bool JavaClientStarter::extractNatives() {
    if (natives_.empty()) {
        launchLog(Level::Debug, "Nothing to extract!");
        return true;
    }
    launchLog(Level::Debug, "Extracting " + std::to_string(natives_.size()) + " files!");
    auto timer = startProgressTimer(true);
    const fs::path unique = fs::unique_path(*filesystem_, "%%%%-%%%%-%%%%-%%%%");
    // Only the last component of the unique path is used, placed under the host's "bin", so
    // launches do not share a folder.
    nativesDirectory_ = host_->workDirectory() / "bin" / unique.filename();
    std::error_code ec;
    bool failed = false;
    if (!filesystem_->create_directories(nativesDirectory_, ec)) {
        LaunchError error(LaunchErrors::CANT_CREATE_TEMP_DIR);
        error.setFile(nativesDirectory_, *filesystem_).addDetails(ec);
        fail(std::move(error));
        failed = true;
    } else {
        // Registered before the first archive is unpacked, so the callbacks know of the folder
        // even if unpacking fails halfway.
        callbacks_->addTempFolder(nativesDirectory_);
        for (const auto& native : natives_) {
            if (auto error = extractArchive(*filesystem_, librariesFolder() / native.library.path(),
                                            native.library, nativesDirectory_, sink_)) {
                fail(std::move(*error));
                failed = true;
                break;
            }
            // The same expression as in reportReadiness, so the amount added here matches the
            // amount counted into the total.
            doneBytes_->fetch_add(
                native.archive->size.value_or(native.archive->localSize.get().value_or(0)));
        }
    }
    stopProgressTimer(timer);
    return !failed;
}

// Never fails a launch: it only settles how the game's output will be read.
bool JavaClientStarter::configureLogging() {
    const auto& config = instance_->loggerConfig;
    if (!config) {
        launchLog(Level::Warn,
                  "Version does not support log configuration, will assume one plaintext entry "
                  "per line");
        return true;
    }
    launchLog(Level::Info,
              std::string("Using ") + (config->customFile ? "custom" : "default") +
                  " game log configuration " +
                  (config->customFile ? config->customFile->nativeString() : config->id) +
                  " (outputs " + (config->writesXml ? "XML" : "plaintext") + ")");
    // Parsing is switched on before startGame creates the process, so it is in place for the first
    // line of output.
    if (config->writesXml) {
        callbacks_->enableLog4jParsing();
    }
    return true;
}

bool JavaClientStarter::installVersions() {
    if (auto error = tarvelund_java::installVersions(*filesystem_, versionsFolder(),
                                                     instance_->versionFiles, sink_)) {
        fail(std::move(*error));
        return false;
    }
    return true;
}

// The virtual layout wins if the index asks for both. Its folder is cleared of files the index
// does not name, whereas "resources" lies in the game directory, where other files are left alone.
bool JavaClientStarter::reconstructAssets() {
    const AssetIndex& index = *instance_->assetIndex;
    if (index.isVirtual()) {
        launchLog(Level::Debug, "Reconstructing virtual assets!");
        reconstructAssetFolder(*filesystem_, index, assetsFolder(),
                               assetsFolder() / "virtual" / fs::path(index.getId()), true, sink_);
    } else if (index.mapToResources()) {
        launchLog(Level::Debug, "Reconstructing resource folder!");
        reconstructAssetFolder(*filesystem_, index, assetsFolder(),
                               instance_->gameDirectory / "resources", false, sink_);
    }
    return true;
}

// Looks a name up in three places: asset objects, the launcher's own values, then the instance's
// map. A name the launcher knows therefore hides one in the map, and an unknown name gives an
// empty string.
std::string JavaClientStarter::launcherPlaceholder(const std::string& name) const {
    static constexpr std::string_view assetPrefix = "asset=";
    // For "asset=icons/a.png" the index is asked for "icons/a.png". An asset it does not know
    // falls through to the lookups below.
    if (name.compare(0, assetPrefix.size(), assetPrefix) == 0 && instance_->assetIndex) {
        if (auto object = instance_->assetIndex->findObject(name.substr(assetPrefix.size()))) {
            return (assetsFolder() / "objects" / fs::path::parseComponents(object->objectPath))
                .nativeString();
        }
    }
    if (name == "launcher_name") {
        return "tarvelund-launcher";
    }
    if (name == "launcher_version") {
        return buildinfo::buildInfo().version;
    }
    if (name == "natives_directory") {
        // Empty until extractNatives has chosen a folder, and for versions without natives.
        return nativesDirectory_.empty() ? std::string() : nativesDirectory_.nativeString();
    }
    if (name == "classpath") {
        return classpath_;
    }
    if (name == "classpath_separator") {
        return classPathSeparator();
    }
    if (name == "primary_jar") {
        return (versionsFolder() / instance_->gameJar->relativePath).nativeString();
    }
    if (name == "library_directory") {
        return librariesFolder().nativeString();
    }
    const auto found = instance_->placeholders.find(name);
    return found == instance_->placeholders.end() ? std::string() : found->second;
}

// Checks the game jar and the Java executable, then builds the argument list and creates the
// process. Each failed check reports its error and returns the empty pair.
ClientStarter::Started JavaClientStarter::startGame() {
    const fs::path jar = versionsFolder() / instance_->gameJar->relativePath;
    std::error_code ec;
    if (filesystem_->status(jar, ec).type != fs::file_type::regular) {
        LaunchError error(LaunchErrors::GAME_MISSING);
        error.setFile(jar, *filesystem_);
        if (ec) {
            error.addDetails(ec);
        }
        fail(std::move(error));
        return {};
    }
    const fs::path java = filesystem_->weakly_canonical(instance_->javaPath, ec);
    if (java.empty() || ec) {
        LaunchError error(LaunchErrors::JAVA_MISSING);
        error.setFile(instance_->javaPath, *filesystem_);
        if (ec) {
            error.addDetails(ec);
        }
        fail(std::move(error));
        return {};
    }
    ec.clear();
    // Resolving the path does not prove that an executable is there, so the resolved path is
    // checked to be a regular file.
    if (filesystem_->status(java, ec).type != fs::file_type::regular) {
        LaunchError error(LaunchErrors::JAVA_MISSING);
        error.setFile(java, *filesystem_);
        if (ec) {
            error.addDetails(ec);
        }
        fail(std::move(error));
        return {};
    }

    // The values a log line must never show in the clear.
    std::vector<std::string> secrets;
    for (const char* name : {"auth_access_token", "auth_session"}) {
        const auto found = instance_->placeholders.find(name);
        if (found != instance_->placeholders.end()) {
            secrets.push_back(found->second);
        }
    }
    // Captures this without owning it, which is enough because the lookup is used only within this
    // call.
    const PlaceholderLookup lookup = [this](const std::string& name) {
        return launcherPlaceholder(name);
    };
    std::vector<std::string> arguments;
    for (const auto& argumentTemplate : instance_->jvmArguments) {
        arguments.push_back(substitutePlaceholders(argumentTemplate, lookup));
        // Masked after substitution, since the template holds only the placeholder and the value
        // appears with the replacement.
        LOG_PLAIN(Info) << "Java argument:" << maskSecrets(arguments.back(), secrets);
    }
    // Belongs with the options for Java itself, so it has to come before the main class.
    if (instance_->loggerConfig) {
        arguments.push_back(instance_->loggerConfig->argument(assetsFolder() / "log_configs"));
    }
    // Java hands everything after the main class to the game, so the main class separates the two
    // groups of arguments.
    arguments.push_back(instance_->mainClass);
    for (const auto& argumentTemplate : instance_->gameArguments) {
        arguments.push_back(substitutePlaceholders(argumentTemplate, lookup));
    }
    LOG_INFO(game) << "Starting game in folder " << instance_->gameDirectory
                   << " using java executable " << java;
    // Only the logged text is masked; the process receives the real values. Logging comes first
    // because the next statement moves the arguments away.
    LOG_SENSITIVE(Info) << "Start parameters: " << maskSecrets(startParameters(arguments), secrets);
    auto process =
        Process::create(*filesystem_, instance_->gameDirectory, java, std::move(arguments));
    return {callbacks_, process};
}

// The settings are captured by value and copied into each starter, so one factory can serve many
// launches. make_shared provides the ownership that shared_from_this in Prepare and Start relies
// on.
ClientStarterFactory clientStarterFactory(ClientStarterSettings settings) {
    return
        [settings](std::shared_ptr<LauncherHost> host, std::shared_ptr<TarvelundInstance> instance,
                   std::shared_ptr<GameCallbacks> callbacks,
                   fs::base_filesystem& filesystem) -> std::shared_ptr<ClientStarter> {
            return std::make_shared<JavaClientStarter>(std::move(host), std::move(instance),
                                                       std::move(callbacks), filesystem, settings);
        };
}

}  // namespace tarvelund_java
