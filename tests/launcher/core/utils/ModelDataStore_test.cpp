/*
 * Exercises a store that exists once per record type, reached through scoped accessors, and a
 * batch that writes several stores together. An accessor takes the store's recursive lock, and if
 * anything was written, the end of the thread's outermost scope calls the listeners before other
 * threads get in. Listeners stay registered as long as their Subscription lives. Because the
 * stores outlast the tests, each test can count tokens, changes and writers from zero only by
 * using record numbers no other test has. Tests with threads use Signal to start them at a known
 * point and EventLog to check the order of events.
 */
#include "launcher/core/utils/ModelDataStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every test uses record types of its own, so no store is shared between tests.
template <int N>
struct Record {
    int value = 0;
};

// Thread-safe list of what happened, in order.
class EventLog {
public:
    void add(std::string event) {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> guard(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// A one-shot flag a thread can wait for.
class Signal {
public:
    void set() {
        {
            // Set under the mutex, since a waiter that has just tested the flag but is not yet
            // asleep would otherwise miss the notification.
            std::lock_guard<std::mutex> guard(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// Adds a listener that logs "name=value". It keeps a reference to the log, so the log must be
// declared before the Subscription and thereby destroyed after it. Dropping the result
// unsubscribes at once.
template <typename T>
Subscription record(EventLog& log, const std::string& name) {
    return ModelDataStore<T>::instance().subscribe(
        [&log, name](const T& value) { log.add(name + "=" + std::to_string(value.value)); });
}

TEST(ModelDataStore, TokensCountUpAndAreNotReused) {
    using R = Record<1>;
    auto& store = ModelDataStore<R>::instance();
    Subscription first = store.subscribe([](const R&) {});
    Subscription second = store.subscribe([](const R&) {});
    EXPECT_EQ(first.token(), 0u);
    EXPECT_EQ(second.token(), 1u);
    first = Subscription();
    Subscription third = store.subscribe([](const R&) {});
    EXPECT_EQ(third.token(), 2u);
}

TEST(ModelDataStore, EveryWriteScopeNotifiesOnceAndReadsNever) {
    using R = Record<2>;
    auto& store = ModelDataStore<R>::instance();
    EventLog log;
    {
        ModelDataStore<R>::Accessor before;
        before.write().value = 1;
    }
    Subscription watch = record<R>(log, "L");
    EXPECT_TRUE(log.events().empty()) << "a new listener is not called with the current value";
    EXPECT_EQ(store.changeCounter(), 1u);

    {
        ModelDataStore<R>::Accessor reader;
        EXPECT_EQ(reader.read().value, 1);
    }
    { ModelDataStore<R>::Accessor untouched; }
    EXPECT_TRUE(log.events().empty());
    EXPECT_EQ(store.changeCounter(), 1u);

    {
        ModelDataStore<R>::Accessor unchanged;
        // Values are not compared: taking write() access is enough to count and notify, even with
        // nothing assigned.
        unchanged.write();
    }
    EXPECT_EQ(log.events(), std::vector<std::string>{"L=1"});
    EXPECT_EQ(store.changeCounter(), 2u);
}

TEST(ModelDataStore, NestedScopesNotifyOnceAtTheOutermostEnd) {
    using R = Record<3>;
    auto& store = ModelDataStore<R>::instance();
    EventLog log;
    Subscription watch = record<R>(log, "L");
    {
        ModelDataStore<R>::Accessor outer;
        outer.write().value = 1;
        {
            ModelDataStore<R>::Accessor inner;
            inner.write().value = 2;
            EXPECT_EQ(store.writerCount(), 2);
        }
        // The inner scope has ended, but the outer one still holds the lock. The listener then
        // sees the final 2 and not the 1.
        EXPECT_TRUE(log.events().empty());
        EXPECT_EQ(store.writerCount(), 1);
    }
    EXPECT_EQ(log.events(), std::vector<std::string>{"L=2"});
    EXPECT_EQ(store.changeCounter(), 1u);
    EXPECT_EQ(store.writerCount(), 0);

    // An outer reader ends the scope of an inner writer.
    {
        ModelDataStore<R>::Accessor outer;
        outer.read();
        {
            ModelDataStore<R>::Accessor inner;
            inner.write().value = 3;
        }
        // No writer is left open here, yet the call waits: what counts is the end of the outermost
        // scope, reading or writing.
        EXPECT_EQ(log.events().size(), 1u);
    }
    EXPECT_EQ(log.events(), (std::vector<std::string>{"L=2", "L=3"}));
}

TEST(ModelDataStore, LockingTwiceCountsOneWriter) {
    using R = Record<4>;
    auto& store = ModelDataStore<R>::instance();
    {
        ModelDataStore<R>::Accessor accessor;
        accessor.lock();
        // Writers are counted per accessor, not per lock call, and the one destructor must undo
        // the lock in full; otherwise the thread below would wait for ever.
        accessor.lock();
        accessor.write();
        EXPECT_EQ(store.writerCount(), 1);
    }
    EXPECT_EQ(store.writerCount(), 0);
    // The lock is free again for another thread.
    std::thread other([] {
        ModelDataStore<R>::Accessor accessor;
        accessor.write().value = 7;
    });
    other.join();
    ModelDataStore<R>::Accessor check;
    EXPECT_EQ(check.read().value, 7);
}

TEST(ModelDataStore, ListenersRunInSubscriptionOrder) {
    using R = Record<5>;
    auto& store = ModelDataStore<R>::instance();
    EventLog log;
    Subscription a = record<R>(log, "A");
    Subscription b = record<R>(log, "B");
    // An Accessor made inside a statement ends with it, so the listeners have run before the next
    // line.
    Subscription c = record<R>(log, "C");
    { ModelDataStore<R>::Accessor().write().value = 1; }
    // Takes just the number, so b still holds its token. Tokens are not reused, so releasing b
    // later cannot hit another listener.
    ModelDataStore<R>::unsubscribe(b.token());
    ModelDataStore<R>::unsubscribe(99);  // not in the list: nothing changes
    { ModelDataStore<R>::Accessor().write().value = 2; }
    EXPECT_EQ(log.events(), (std::vector<std::string>{"A=1", "B=1", "C=1", "A=2", "C=2"}));
    EXPECT_EQ(store.changeCounter(), 2u);
}

TEST(ModelDataStore, SubscriptionOwnsExactlyItsListener) {
    using R = Record<6>;
    EventLog log;
    Subscription keep = record<R>(log, "keep");
    {
        // keep holds token 0, the first one given out, so an empty subscription must be told apart
        // from token 0 or its destructor would remove keep.
        Subscription empty;
        Subscription moved = record<R>(log, "moved");
        Subscription target(std::move(moved));
    }  // the default one and the moved-from one remove nothing; target removes "moved"
    { ModelDataStore<R>::Accessor().write().value = 1; }
    EXPECT_EQ(log.events(), std::vector<std::string>{"keep=1"});

    // An owner holding a default subscription and assigned a fresh one.
    struct Owner {
        Subscription subscription;
    };
    {
        Owner owner;
        owner.subscription = record<R>(log, "owner");
        { ModelDataStore<R>::Accessor().write().value = 2; }
    }
    { ModelDataStore<R>::Accessor().write().value = 3; }
    EXPECT_EQ(log.events(), (std::vector<std::string>{"keep=1", "keep=2", "owner=2", "keep=3"}));

    // Assigning over a live subscription releases the old listener first.
    EventLog later;
    Subscription slot = record<R>(later, "old");
    slot = record<R>(later, "new");
    { ModelDataStore<R>::Accessor().write().value = 4; }
    EXPECT_EQ(later.events(), std::vector<std::string>{"new=4"});
}

TEST(ModelDataStore, OtherThreadsWaitForTheWholeScopeAndItsListeners) {
    using R = Record<7>;
    EventLog log;
    Subscription watch = ModelDataStore<R>::instance().subscribe(
        [&log](const R& value) { log.add("listener saw " + std::to_string(value.value)); });
    Signal started;
    // Declared outside the scope so that it is joined after the writer ends. A join inside would
    // deadlock, as the reader waits for the writer's lock.
    std::thread reader;
    {
        ModelDataStore<R>::Accessor writer;
        writer.write().value = 1;
        reader = std::thread([&] {
            started.set();
            ModelDataStore<R>::Accessor accessor;
            log.add("reader saw " + std::to_string(accessor.read().value));
        });
        // Makes sure the thread is running while the lock is held. However far it has got, it
        // cannot read the interim 1.
        started.wait();
        writer.write().value = 2;
    }
    reader.join();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"listener saw 2", "reader saw 2"}));
}

TEST(ModelDataStore, ExceptionLeavingAWriterStillNotifies) {
    using R = Record<8>;
    auto& store = ModelDataStore<R>::instance();
    EventLog log;
    Subscription watch = record<R>(log, "L");
    try {
        ModelDataStore<R>::Accessor accessor;
        accessor.write().value = 5;
        throw std::runtime_error("writer gave up");
    } catch (const std::runtime_error&) {
    }
    // Unwinding destroys the accessor before the handler is entered, so the value 5 is announced,
    // not rolled back.
    EXPECT_EQ(log.events(), std::vector<std::string>{"L=5"});
    EXPECT_EQ(store.writerCount(), 0);
}

TEST(ModelDataStore, ListenerFailuresAndListChangesDuringANotification) {
    using R = Record<9>;
    auto& store = ModelDataStore<R>::instance();
    EventLog log;
    // Declared before changer, whose lambda refers to both, so they outlive it.
    Subscription late;
    Subscription victim;
    // First in the list, so each walk must survive its exception for the others to be called.
    Subscription thrower = store.subscribe([](const R&) { throw std::runtime_error("boom"); });
    Subscription changer = store.subscribe([&](const R& value) {
        log.add("changer");
        if (value.value == 1) {
            victim = Subscription();        // removed before its turn in this walk
            late = record<R>(log, "late");  // first called at the next notification
        }
    });
    // Subscribed after changer, so its turn comes later in the walk and it is gone by then.
    victim = record<R>(log, "victim");
    { ModelDataStore<R>::Accessor().write().value = 1; }
    EXPECT_EQ(log.events(), std::vector<std::string>{"changer"});
    { ModelDataStore<R>::Accessor().write().value = 2; }
    EXPECT_EQ(log.events(), (std::vector<std::string>{"changer", "changer", "late=2"}));
    EXPECT_THROW(store.subscribe(nullptr), std::invalid_argument);
}

TEST(ModelDataStore, AccessorRefusesAForeignThread) {
    using R = Record<10>;
    ModelDataStore<R>::Accessor accessor;
    // The accessor holds no lock yet, but it already belongs to the thread that made it.
    std::thread before([&] { EXPECT_THROW(accessor.read(), std::logic_error); });
    before.join();
    EXPECT_EQ(ModelDataStore<R>::instance().writerCount(), 0);
    accessor.read();
    // This time the main thread holds the lock. The call must throw rather than wait, since the
    // join below would never return.
    std::thread holding([&] { EXPECT_THROW(accessor.write(), std::logic_error); });
    holding.join();
    EXPECT_EQ(ModelDataStore<R>::instance().changeCounter(), 0u);
}

TEST(ModelChangeBatch, NotifiesTheLastListedStoreFirstOnce) {
    using A = Record<20>;
    using B = Record<21>;
    EventLog log;
    Subscription a = record<A>(log, "A");
    Subscription b = record<B>(log, "B");
    {
        ModelChangeBatch<A, B> batch;
        batch.write<A>().value = 1;
        batch.write<B>().value = 2;
        {
            ModelDataStore<A>::Accessor nested;
            nested.write().value = 3;
        }
        EXPECT_TRUE(log.events().empty());
        // The batch counts as one writer per store. The nested accessor has ended, and its 3
        // replaced the batch's 1 without a notification.
        EXPECT_EQ(ModelDataStore<A>::instance().writerCount(), 1);
        EXPECT_EQ(ModelDataStore<B>::instance().writerCount(), 1);
    }
    EXPECT_EQ(log.events(), (std::vector<std::string>{"B=2", "A=3"}));

    // Only one of the two written: only its listeners run. Reads notify nobody.
    {
        ModelChangeBatch<A, B> batch;
        EXPECT_EQ(batch.read<B>().value, 2);
        batch.write<A>().value = 4;
        // Ends the batch early: it notifies here, later access throws, and the destructor does not
        // notify again, so A=4 appears once.
        batch.finish();
        EXPECT_THROW(batch.read<A>(), std::logic_error);
    }
    EXPECT_EQ(log.events(), (std::vector<std::string>{"B=2", "A=3", "A=4"}));
    EXPECT_EQ(ModelDataStore<A>::instance().changeCounter(), 2u);
    EXPECT_EQ(ModelDataStore<B>::instance().changeCounter(), 1u);
}

TEST(ModelChangeBatch, InsideAnAccessorTheLastEndNotifies) {
    using A = Record<22>;
    using B = Record<23>;
    EventLog log;
    Subscription a = record<A>(log, "A");
    Subscription b = record<B>(log, "B");
    {
        ModelDataStore<A>::Accessor outer;
        outer.write().value = 1;
        {
            ModelChangeBatch<A, B> batch;  // locks A again: the lock is recursive
            batch.write<A>().value = 2;
            batch.write<B>().value = 3;
        }
        // Nobody else holds B, so its listener runs when the batch ends. A waits for the outer
        // accessor and then reports 2.
        EXPECT_EQ(log.events(), std::vector<std::string>{"B=3"});
    }
    EXPECT_EQ(log.events(), (std::vector<std::string>{"B=3", "A=2"}));
}

TEST(ModelChangeBatch, WaitsWithoutHoldingTheOtherStore) {
    using A = Record<24>;
    using B = Record<25>;
    Signal started;
    std::thread batchThread;
    {
        ModelDataStore<A>::Accessor holdA;
        holdA.write().value = 1;
        batchThread = std::thread([&] {
            started.set();
            ModelChangeBatch<A, B> batch;
            // Runs after A is released, so it overwrites the 5 from useB: 1 + 10 = 11.
            batch.write<B>().value = batch.read<A>().value + 10;
        });
        started.wait();
        // The batch spins on A; were it holding B, this thread would never finish.
        std::thread useB([] { ModelDataStore<B>::Accessor().write().value = 5; });
        useB.join();
    }
    batchThread.join();
    ModelDataStore<B>::Accessor check;
    EXPECT_EQ(check.read().value, 11);
}

TEST(ModelChangeBatch, TwoThreadsInOppositeOrdersDoNotDeadlock) {
    using A = Record<26>;
    using B = Record<27>;
    constexpr int rounds = 2000;
    // Atomic since listeners run on whichever thread ends a write scope, and A's lock does not
    // guard B's listeners.
    std::atomic<int> notified{0};
    Subscription a = ModelDataStore<A>::instance().subscribe([&](const A&) { ++notified; });
    Subscription b = ModelDataStore<B>::instance().subscribe([&](const B&) { ++notified; });
    auto work = [](auto makeBatch) {
        for (int i = 0; i < rounds; ++i) {
            makeBatch();
        }
    };
    std::thread forward(work, [] {
        ModelChangeBatch<A, B> batch;
        ++batch.write<A>().value;
        ++batch.write<B>().value;
    });
    std::thread backward(work, [] {
        // Listed the other way round from forward. Batches that took the locks in list order and
        // waited while holding one could block both threads for good.
        ModelChangeBatch<B, A> batch;
        ++batch.write<A>().value;
        ++batch.write<B>().value;
    });
    std::thread single(work, [] { ++ModelDataStore<A>::Accessor().write().value; });
    forward.join();
    backward.join();
    single.join();
    EXPECT_EQ(ModelDataStore<A>::Accessor().read().value, 3 * rounds);
    EXPECT_EQ(ModelDataStore<B>::Accessor().read().value, 2 * rounds);
    // The two batch threads notify both stores and single notifies A: 4000 + 4000 + 2000 = 10000
    // calls, so no scope's notification is lost or merged.
    EXPECT_EQ(notified.load(), 5 * rounds);
    EXPECT_EQ(ModelDataStore<A>::instance().changeCounter(), 3u * rounds);
}

}  // namespace
