#pragma once
// The live value of one model record type, guarded and observable:
//
//   {
//       ModelDataStore<model::Versions>::Accessor versions;
//       versions.write().core.name = "1.2.3";   // marks the store changed
//   }                                            // outermost end: listeners run once
//
//   Subscription watch = ModelDataStore<model::Versions>::instance().subscribe(
//       [](const model::Versions& value) { ... });
//
//   ModelChangeBatch<model::Versions, model::SystemInfo> both;   // both locks, no deadlock
//   both.write<model::Versions>().availableChannels.push_back("beta");
//
// One store per record type and process. Any thread may use a store; an
// accessor or batch belongs to the thread that created it and holds the store's
// recursive lock from its first access until it ends, listeners included.

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/processstores/ProcessStores.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

// Owns the unsubscribe call of one listener; releasing it removes the listener.
// Move-only; used on any thread.
class Subscription {
public:
    using Unsubscribe = std::function<void(std::uint32_t)>;

    Subscription() = default;
    Subscription(std::uint32_t token, Unsubscribe unsubscribe)
        : token_(token), unsubscribe_(std::move(unsubscribe)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept
        : token_(other.token_), unsubscribe_(std::exchange(other.unsubscribe_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            release();
            token_ = other.token_;
            unsubscribe_ = std::exchange(other.unsubscribe_, nullptr);
        }
        return *this;
    }
    ~Subscription() { release(); }

    std::uint32_t token() const { return token_; }

private:
    void release() noexcept {
        if (unsubscribe_) {
            auto unsubscribe = std::exchange(unsubscribe_, nullptr);
            try {
                unsubscribe(token_);
            } catch (const std::exception& e) {
                LOG_BREADCRUMB(Error, modeldata)
                    << "Could not remove a model listener: " << e.what();
            }
        }
    }

    std::uint32_t token_ = 0;
    Unsubscribe unsubscribe_;
};

template <typename... Ts>
class ModelChangeBatch;

// The process-wide store of model record T. Every member is guarded by the
// store's recursive mutex except changeCounter, which mirrors read without it.
template <typename T>
class ModelDataStore {
public:
    using Callback = std::function<void(const T&)>;

    struct Listener {
        std::uint32_t token = 0;
        Callback callback;
    };

    // Write and read access to the store's value for one scope on the creating
    // thread. Nested accessors on one thread share the lock; only the end of
    // the outermost scope notifies, once.
    class Accessor {
    public:
        Accessor() : store_(instance()), lock_(store_.mutex_, std::defer_lock) {}
        Accessor(const Accessor&) = delete;
        Accessor& operator=(const Accessor&) = delete;
        ~Accessor() {
            if (lock_.owns_lock()) {
                store_.endScope();
            }
        }

        void lock() {
            if (owner_ != std::this_thread::get_id()) {
                throw std::logic_error(
                    "A model accessor is used on a thread that did not create it");
            }
            if (lock_.owns_lock()) {
                return;
            }
            lock_.lock();
            ++store_.writerCount_;
        }

        T& write() {
            lock();
            store_.pending_ = true;
            return store_.value_;
        }

        const T& read() {
            lock();
            return store_.value_;
        }

    private:
        ModelDataStore& store_;
        std::unique_lock<std::recursive_mutex> lock_;
        std::thread::id owner_ = std::this_thread::get_id();
    };

    static ModelDataStore& instance() {
        static ModelDataStore store;
        static const bool registered = [] {
            process_stores::registerReset([] { instance().reset(); });
            return true;
        }();
        (void)registered;
        return store;
    }

    ModelDataStore(const ModelDataStore&) = delete;
    ModelDataStore& operator=(const ModelDataStore&) = delete;

    // The new listener sees the notifications that follow, not the current value.
    Subscription subscribe(Callback callback) {
        if (!callback) {
            throw std::invalid_argument("A model listener needs a callback");
        }
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        std::uint32_t token = nextToken_++;
        listeners_.push_back(std::make_shared<Listener>(Listener{token, std::move(callback)}));
        return Subscription(token, &ModelDataStore::unsubscribe);
    }

    static void unsubscribe(std::uint32_t token) {
        ModelDataStore& store = instance();
        std::lock_guard<std::recursive_mutex> guard(store.mutex_);
        for (auto it = store.listeners_.begin(); it != store.listeners_.end(); ++it) {
            if ((*it)->token == token) {
                // A walk in progress holds its own reference and skips the entry.
                (*it)->callback = nullptr;
                store.listeners_.erase(it);
                return;
            }
        }
    }

    std::uint32_t changeCounter() const { return changeCounter_.load(std::memory_order_acquire); }

    // Diagnostics: the accessors and batches holding the store right now.
    std::int32_t writerCount() {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return writerCount_;
    }

private:
    template <typename... Ts>
    friend class ModelChangeBatch;

    ModelDataStore() = default;

    // Back to the state before first use: the record's defaults, no
    // listeners, the counters at zero.
    void reset() {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        value_ = T{};
        listeners_.clear();
        nextToken_ = 0;
        changeCounter_.store(0, std::memory_order_release);
        pending_ = false;
    }

    // Called with the lock held by the scope that is ending; the caller unlocks.
    void endScope() noexcept {
        if (--writerCount_ == 0 && pending_) {
            notify();
        }
    }

    // Runs every listener in subscription order on this thread, under the lock.
    // Listeners may subscribe or unsubscribe meanwhile: the walk uses a snapshot,
    // skips entries removed during it and calls none added during it.
    void notify() noexcept {
        changeCounter_.fetch_add(1, std::memory_order_acq_rel);
        pending_ = false;
        std::vector<std::shared_ptr<Listener>> snapshot;
        try {
            snapshot = listeners_;
        } catch (const std::exception& e) {
            LOG_BREADCRUMB(Error, modeldata) << "Could not notify model listeners: " << e.what();
            return;
        }
        for (const auto& listener : snapshot) {
            if (!listener->callback) {
                continue;
            }
            try {
                listener->callback(value_);
            } catch (const std::exception& e) {
                LOG_BREADCRUMB(Error, modeldata) << "A model listener failed: " << e.what();
            } catch (...) {
                LOG_BREADCRUMB(Error, modeldata)
                    << "A model listener failed with an unknown exception";
            }
        }
    }

    std::vector<std::shared_ptr<Listener>> listeners_;
    std::recursive_mutex mutex_;
    std::uint32_t nextToken_ = 0;
    std::atomic<std::uint32_t> changeCounter_{0};
    std::int32_t writerCount_ = 0;
    bool pending_ = false;
    T value_{};
};

// Write and read access to several stores in one consistent state, for one
// scope on the creating thread. The locks are taken all at once by trying each
// without waiting and starting over when one is busy, so a thread never waits
// on one of these stores while holding another.
template <typename... Ts>
class ModelChangeBatch {
    static_assert(sizeof...(Ts) >= 1, "A batch needs at least one store");

public:
    ModelChangeBatch() : stores_(&ModelDataStore<Ts>::instance()...) {
        acquireAll();
        forEachLastFirst([](auto& store) { ++store.writerCount_; });
    }
    ModelChangeBatch(const ModelChangeBatch&) = delete;
    ModelChangeBatch& operator=(const ModelChangeBatch&) = delete;
    ~ModelChangeBatch() { finish(); }

    template <typename T>
    T& write() {
        auto& store = *std::get<ModelDataStore<T>*>(stores_);
        checkActive();
        store.pending_ = true;
        return store.value_;
    }

    template <typename T>
    const T& read() {
        auto& store = *std::get<ModelDataStore<T>*>(stores_);
        checkActive();
        return store.value_;
    }

    // Ends the scope early: notifies where due (last listed store first), then
    // unlocks. The destructor then does nothing.
    void finish() noexcept {
        if (finished_) {
            return;
        }
        finished_ = true;
        forEachLastFirst([](auto& store) { store.endScope(); });
        forEachLastFirst([](auto& store) { store.mutex_.unlock(); });
    }

private:
    template <typename F>
    void forEachLastFirst(F&& f) {
        forEachLastFirstFrom<sizeof...(Ts)>(f);
    }

    template <std::size_t N, typename F>
    void forEachLastFirstFrom(F& f) {
        if constexpr (N > 0) {
            f(*std::get<N - 1>(stores_));
            forEachLastFirstFrom<N - 1>(f);
        }
    }

    // Tries the last listed store first; on a busy one, releases what it took
    // and starts over, yielding at first and then sleeping a little longer
    // each time, so that a holder that is not running gets the processor.
    void acquireAll() {
        for (unsigned attempt = 0; !tryAcquireFrom<sizeof...(Ts)>(); ++attempt) {
            constexpr unsigned yields = 8;
            if (attempt < yields) {
                std::this_thread::yield();
            } else {
                std::this_thread::sleep_for(
                    std::chrono::microseconds(1u << std::min(attempt - yields, 10u)));
            }
        }
    }

    template <std::size_t N>
    bool tryAcquireFrom() {
        if constexpr (N == 0) {
            return true;
        } else {
            auto& mutex = std::get<N - 1>(stores_)->mutex_;
            if (!mutex.try_lock()) {
                return false;
            }
            if (!tryAcquireFrom<N - 1>()) {
                mutex.unlock();
                return false;
            }
            return true;
        }
    }

    void checkActive() const {
        if (finished_) {
            throw std::logic_error("A finished model batch was used");
        }
        if (owner_ != std::this_thread::get_id()) {
            throw std::logic_error("A model batch is used on a thread that did not create it");
        }
    }

    std::tuple<ModelDataStore<Ts>*...> stores_;
    bool finished_ = false;
    std::thread::id owner_ = std::this_thread::get_id();
};
