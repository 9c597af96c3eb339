#pragma once
// Set-up shared by the fuzz targets; called from LLVMFuzzerInitialize, on the
// fuzzing thread, before the first input.

namespace fuzzing {

// Gives the launcher's log a sink that drops every line. Without one the log
// keeps its start-up buffer growing from input to input, which libFuzzer's
// leak check would have to scan after nearly every run.
void quietLog();

}  // namespace fuzzing
