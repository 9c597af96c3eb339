#pragma once
// Weak pointers to an object that is used on one thread: the factory lives in
// the object and is invalidated first when the object goes; a task bound to a
// weak pointer checks it on that same thread and is dropped when the object
// is gone. Invalidation and checks must happen on the object's thread.

#include <memory>

template <typename T>
class WeakPtr {
public:
    WeakPtr() = default;
    explicit WeakPtr(std::weak_ptr<T*> slot) : slot_(std::move(slot)) {}
    T* get() const {
        auto slot = slot_.lock();
        return slot ? *slot : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }

private:
    std::weak_ptr<T*> slot_;
};

template <typename T>
class WeakPtrFactory {
public:
    explicit WeakPtrFactory(T* owner) : slot_(std::make_shared<T*>(owner)), owner_(owner) {}
    ~WeakPtrFactory() { InvalidateWeakPtrs(); }
    WeakPtrFactory(const WeakPtrFactory&) = delete;
    WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

    WeakPtr<T> GetWeakPtr() {
        if (!slot_) {
            slot_ = std::make_shared<T*>(owner_);
        }
        return WeakPtr<T>(slot_);
    }
    void InvalidateWeakPtrs() { slot_.reset(); }

private:
    std::shared_ptr<T*> slot_;
    T* owner_;
};
