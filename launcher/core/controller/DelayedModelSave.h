#pragma once
// Writes one model's file a while after the last change of the model, on the
// event thread, and at teardown when a change is still unwritten; a file the
// load could not read is kept as a backup before the first overwrite.
//
//   DelayedModelSave<Skins> saving(fs, events, file, delay,
//                                  {serialise, write, backupFailed});
//   ...load the model...
//   saving.watch();        // from now on every change restarts the delay
//
// Threads: built, watched and destroyed on the owner's thread; the listener
// runs on whichever thread ends a change, the delayed save on the event
// thread; save may be called from any thread, one write runs at a time. The
// callbacks run on any of these threads and may hold nothing of the owner:
// a save the event thread began may still run while the owner goes. The event
// thread and the filesystem must outlive the object.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "common/src/utils/filesystem/unreadable_backup.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "launcher/core/utils/eventthread/EventThread.h"

#include <asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace controller {

template <typename Model>
class DelayedModelSave {
public:
    struct Target {
        // The file's text for the model's value; runs under the model's lock.
        std::function<std::string(const Model&)> serialise;
        // Replaces the file with the text; logs its own failures.
        std::function<bool(const std::string&)> write;
        // The unreadable file could not be kept, so it is not overwritten.
        std::function<void(const std::error_code&)> backupFailed;
    };

    DelayedModelSave(vantor::filesystem::base_filesystem& filesystem, EventThread& eventThread,
                     vantor::filesystem::path file, std::chrono::milliseconds delay, Target target)
        : state_(std::make_shared<State>(filesystem, std::move(file), std::move(target))),
          timer_(eventThread.context()),
          delay_(delay) {}

    // Stops watching, drops the delay and writes a change still unwritten.
    ~DelayedModelSave() {
        subscription_ = Subscription();
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            timer_.cancel();
        }
        state_->saveIfPending();
    }

    DelayedModelSave(const DelayedModelSave&) = delete;
    DelayedModelSave& operator=(const DelayedModelSave&) = delete;

    void watch() {
        subscription_ =
            ModelDataStore<Model>::instance().subscribe([this](const Model&) { changed(); });
    }

    // Counts a change the next save must write, without the delay.
    void countChange() {
        std::lock_guard<std::mutex> guard(state_->lock);
        ++state_->changes;
    }

    // The load found the file but could not read it.
    void markUnreadable() {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->keeper.mark_unreadable(state_->file);
    }

    // Writes the model now; true when the file was replaced.
    bool save() { return state_->save(); }

    bool pending() { return state_->pending(); }

    vantor::filesystem::base_filesystem& filesystem() const { return state_->filesystem; }
    const vantor::filesystem::path& file() const { return state_->file; }

private:
    // What the delayed save shares with the event thread: a handler that fires
    // as the owner goes away finds it through a weak reference, or not at all.
    struct State {
        State(vantor::filesystem::base_filesystem& filesystem, vantor::filesystem::path file,
              Target target)
            : filesystem(filesystem), file(std::move(file)), target(std::move(target)) {}

        vantor::filesystem::base_filesystem& filesystem;
        const vantor::filesystem::path file;
        const Target target;
        // Guards the counts, the keeper and the owner's timer.
        std::mutex lock;
        // Changes seen and changes written: a change is pending while they differ.
        std::uint64_t changes = 0;
        std::uint64_t saved = 0;
        vantor::filesystem::unreadable_file_keeper keeper;
        // One write at a time: the event thread's and the owner's may meet.
        std::mutex fileLock;

        bool pending() {
            std::lock_guard<std::mutex> guard(lock);
            return changes != saved;
        }

        // A save that ran meanwhile on another thread may have written the change.
        void saveIfPending() {
            std::lock_guard<std::mutex> writing(fileLock);
            if (pending()) {
                saveLocked();
            }
        }

        bool save() {
            std::lock_guard<std::mutex> writing(fileLock);
            return saveLocked();
        }

        bool saveLocked() {
            std::string text;
            std::uint64_t snapshot = 0;
            {
                // Counted under the model's lock, which every change holds as
                // it is counted: a later change stays pending.
                typename ModelDataStore<Model>::Accessor model;
                text = target.serialise(model.read());
                std::lock_guard<std::mutex> guard(lock);
                snapshot = changes;
            }
            std::error_code ec;
            bool mayWrite = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                mayWrite = keeper.before_overwrite(filesystem, ec);
            }
            if (!mayWrite) {
                target.backupFailed(ec);
                return false;
            }
            if (!target.write(text)) {
                return false;
            }
            std::lock_guard<std::mutex> guard(lock);
            saved = std::max(saved, snapshot);
            return true;
        }
    };

    void changed() {
        std::lock_guard<std::mutex> guard(state_->lock);
        ++state_->changes;
        timer_.expires_after(delay_);
        timer_.async_wait([state = std::weak_ptr<State>(state_)](const asio::error_code& error) {
            if (error) {
                return;  // re-armed or cancelled
            }
            if (auto held = state.lock()) {
                held->save();
            }
        });
    }

    std::shared_ptr<State> state_;
    // Guarded by the state's lock.
    asio::steady_timer timer_;
    std::chrono::milliseconds delay_;
    Subscription subscription_;
};

}  // namespace controller
