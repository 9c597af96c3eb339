#pragma once
// The process-wide table of the HTTP library's entry points the core uses. It is
// filled once by startHttpLibraryTable(); until then (and after the clean-up at
// process exit) the calls below answer with a fixed failure instead of reaching
// the library. Any thread may call them; the table is filled under its own lock
// and read without one once its marker is set.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>

namespace vantor::net {

struct HttpLibraryTable {
    static constexpr std::uint32_t filledMarker = 0xDEADBEEF;

    std::atomic<std::uint32_t> marker{0};

    CURLcode (*globalInit)(long flags) = nullptr;
    void (*globalCleanup)() = nullptr;

    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiCleanup)(CURLM* multi) = nullptr;
    CURLMcode (*multiPerform)(CURLM* multi, int* running) = nullptr;
    CURLMcode (*multiWait)(CURLM* multi, curl_waitfd* extra, unsigned int extraCount, int timeoutMs,
                           int* descriptors) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM* multi, int* remaining) = nullptr;
    CURLMcode (*multiAddHandle)(CURLM* multi, CURL* easy) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM* multi, CURL* easy) = nullptr;
    CURLMcode (*multiTimeout)(CURLM* multi, long* timeoutMs) = nullptr;
    CURLMcode (*multiFdset)(CURLM* multi, fd_set* read, fd_set* write, fd_set* except,
                            int* maxFd) = nullptr;
    CURLMcode (*multiPoll)(CURLM* multi, curl_waitfd* extra, unsigned int extraCount, int timeoutMs,
                           int* descriptors) = nullptr;
    CURLMcode (*multiWakeup)(CURLM* multi) = nullptr;

    CURL* (*easyInit)() = nullptr;
    void (*easyReset)(CURL* easy) = nullptr;
    void (*easyCleanup)(CURL* easy) = nullptr;
    CURLcode (*easySetopt)(CURL* easy, CURLoption option, ...) = nullptr;
    CURLcode (*easyPerform)(CURL* easy) = nullptr;
    CURLcode (*easyGetinfo)(CURL* easy, CURLINFO info, ...) = nullptr;

    curl_slist* (*slistAppend)(curl_slist* list, const char* text) = nullptr;
    void (*slistFreeAll)(curl_slist* list) = nullptr;
};

HttpLibraryTable& httpLibraryTable();

// Fills the table and initialises the library with all features, once per
// process; later calls return true at once. False when the library's global
// initialisation fails: the table then stays unfilled and the next call
// tries again. The library's global clean-up runs at process exit.
bool startHttpLibraryTable();
// The same with another global initialisation in the library's place (tests
// make it fail).
bool startHttpLibraryTable(CURLcode (*globalInit)(long flags));

// Typed calls through the table.
namespace http {

CURLM* multiInit();
CURLMcode multiCleanup(CURLM* multi);
CURLMcode multiPerform(CURLM* multi, int* running);
CURLMcode multiWait(CURLM* multi, int timeoutMs, int* descriptors);
// Like multiWait, but multiWakeup from any thread ends the wait early.
CURLMcode multiPoll(CURLM* multi, int timeoutMs, int* descriptors);
CURLMcode multiWakeup(CURLM* multi);
CURLMsg* multiInfoRead(CURLM* multi, int* remaining);
CURLMcode multiAddHandle(CURLM* multi, CURL* easy);
CURLMcode multiRemoveHandle(CURLM* multi, CURL* easy);

CURL* easyInit();
void easyCleanup(CURL* easy);
CURLcode setLong(CURL* easy, CURLoption option, long value);
CURLcode setOffset(CURL* easy, CURLoption option, curl_off_t value);
CURLcode setText(CURL* easy, CURLoption option, const char* value);
CURLcode setPointer(CURL* easy, CURLoption option, void* value);
CURLcode setDataCallback(CURL* easy, CURLoption option, curl_write_callback callback);
CURLcode setProgressCallback(CURL* easy, curl_xferinfo_callback callback);
CURLcode getLong(CURL* easy, CURLINFO info, long* value);
CURLcode getText(CURL* easy, CURLINFO info, char** value);
CURLcode getPointer(CURL* easy, CURLINFO info, void** value);

curl_slist* slistAppend(curl_slist* list, const char* text);
void slistFreeAll(curl_slist* list);

}  // namespace http
}  // namespace vantor::net
