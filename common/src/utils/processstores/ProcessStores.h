#pragma once
// The one list of the process-wide stores (model stores, the notices list,
// counters) and how to bring each back to its state before first use, so
// that a test runner can start every test from the same state. The program
// itself never resets anything.
//
// Any thread may register; resetProcessStores runs with no other thread
// using the stores.

#include <functional>

namespace process_stores {

// Adds a reset, once per store, when the store is first made.
void registerReset(std::function<void()> reset);

// Runs every registered reset, in the order they were registered.
void resetProcessStores();

}  // namespace process_stores
