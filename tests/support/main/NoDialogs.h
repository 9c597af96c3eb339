#pragma once
// Test runs never wait on a dialog: message boxes go to standard error, in
// the test program and in every program it starts.

namespace test_main {

void keepDialogsOff();

}  // namespace test_main
