/*
 * Routes libcurl calls through a table of function pointers that counts as usable only while its
 * marker is set. Starting fills the table under a mutex, initialises the library and then sets the
 * marker; an exit handler cleans up and clears it. The wrappers in http test the marker on each
 * call and give a fixed failure without it. They take no lock, so transfers must have ended before
 * the exit handler runs.
 */
#include "common/src/net/HttpLibraryTable.h"

#include <cstdlib>
#include <mutex>

namespace vantor::net {
namespace {

std::mutex& tableMutex() {
    static std::mutex mutex;
    return mutex;
}

// Registered after the table and the mutex were constructed, so at exit it runs before either is
// destroyed. Clearing the marker turns later wrapper calls into plain failures and keeps the
// clean-up from running twice.
void cleanUpAtExit() {
    HttpLibraryTable& table = httpLibraryTable();
    std::lock_guard lock(tableMutex());
    if (table.marker.load() == HttpLibraryTable::filledMarker) {
        table.globalCleanup();
        table.marker.store(0);
    }
}

void fill(HttpLibraryTable& table) {
    table.globalInit = &curl_global_init;
    table.globalCleanup = &curl_global_cleanup;
    table.multiInit = &curl_multi_init;
    table.multiCleanup = &curl_multi_cleanup;
    table.multiPerform = &curl_multi_perform;
    table.multiWait = &curl_multi_wait;
    table.multiInfoRead = &curl_multi_info_read;
    table.multiAddHandle = &curl_multi_add_handle;
    table.multiRemoveHandle = &curl_multi_remove_handle;
    table.multiTimeout = &curl_multi_timeout;
    table.multiFdset = &curl_multi_fdset;
    table.multiPoll = &curl_multi_poll;
    table.multiWakeup = &curl_multi_wakeup;
    table.easyInit = &curl_easy_init;
    table.easyReset = &curl_easy_reset;
    table.easyCleanup = &curl_easy_cleanup;
    table.easySetopt = &curl_easy_setopt;
    table.easyPerform = &curl_easy_perform;
    table.easyGetinfo = &curl_easy_getinfo;
    table.slistAppend = &curl_slist_append;
    table.slistFreeAll = &curl_slist_free_all;
}

// The acquire load pairs with the release store in startHttpLibraryTable: a thread that sees the
// marker also sees the pointers written before it.
bool filled() {
    return httpLibraryTable().marker.load(std::memory_order_acquire) ==
           HttpLibraryTable::filledMarker;
}

}  // namespace

HttpLibraryTable& httpLibraryTable() {
    static HttpLibraryTable table;
    return table;
}

bool startHttpLibraryTable() {
    return startHttpLibraryTable(&curl_global_init);
}

// The caller supplies the initialiser, so a failing start can be produced on purpose. The lock
// makes concurrent starts initialise once; when the table is already marked, globalInit isn't
// called and the result is true.
bool startHttpLibraryTable(CURLcode (*globalInit)(long flags)) {
    HttpLibraryTable& table = httpLibraryTable();
    std::lock_guard lock(tableMutex());
    if (table.marker.load() == HttpLibraryTable::filledMarker) {
        return true;
    }
    fill(table);
    // Must follow fill, which has just stored libcurl's own initialiser in this field.
    table.globalInit = globalInit;
    // The marker is set only once the library is ready: after a failed
    // initialisation the calls keep answering with their fixed failures and
    // the next start tries again.
    if (table.globalInit(CURL_GLOBAL_ALL) != CURLE_OK) {
        return false;
    }
    table.marker.store(HttpLibraryTable::filledMarker, std::memory_order_release);
    // A static initialiser runs once, so a start that succeeds again after a clean-up doesn't
    // register the handler a second time.
    static const bool cleanUpRegistered = std::atexit(&cleanUpAtExit) == 0;
    (void)cleanUpRegistered;
    return true;
}

namespace http {

// Null is also what libcurl returns when it can't make a handle, so callers need a single check.
CURLM* multiInit() {
    return filled() ? httpLibraryTable().multiInit() : nullptr;
}

CURLMcode multiCleanup(CURLM* multi) {
    return filled() ? httpLibraryTable().multiCleanup(multi) : CURLM_BAD_HANDLE;
}

// Zeroing the count lets a loop that runs while transfers remain come to an end. The pointer must
// not be null.
CURLMcode multiPerform(CURLM* multi, int* running) {
    if (!filled()) {
        *running = 0;
        return CURLM_BAD_HANDLE;
    }
    return httpLibraryTable().multiPerform(multi, running);
}

// Without a started library this returns at once instead of waiting, so a loop has to check the
// code or it will spin. The count is optional; -1 can't be mistaken for a quiet wait, which gives
// 0.
CURLMcode multiWait(CURLM* multi, int timeoutMs, int* descriptors) {
    if (!filled()) {
        if (descriptors) {
            *descriptors = -1;
        }
        return CURLM_BAD_HANDLE;
    }
    return httpLibraryTable().multiWait(multi, nullptr, 0, timeoutMs, descriptors);
}

// Unlike multiWait, this sleeps for the timeout even when there are no descriptors to watch, and
// multiWakeup can end it early from another thread.
CURLMcode multiPoll(CURLM* multi, int timeoutMs, int* descriptors) {
    if (!filled()) {
        if (descriptors) {
            *descriptors = -1;
        }
        return CURLM_BAD_HANDLE;
    }
    return httpLibraryTable().multiPoll(multi, nullptr, 0, timeoutMs, descriptors);
}

CURLMcode multiWakeup(CURLM* multi) {
    return filled() ? httpLibraryTable().multiWakeup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* multiInfoRead(CURLM* multi, int* remaining) {
    if (!filled()) {
        *remaining = 0;
        return nullptr;
    }
    return httpLibraryTable().multiInfoRead(multi, remaining);
}

CURLMcode multiAddHandle(CURLM* multi, CURL* easy) {
    return filled() ? httpLibraryTable().multiAddHandle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode multiRemoveHandle(CURLM* multi, CURL* easy) {
    return filled() ? httpLibraryTable().multiRemoveHandle(multi, easy) : CURLM_BAD_HANDLE;
}

CURL* easyInit() {
    return filled() ? httpLibraryTable().easyInit() : nullptr;
}

void easyCleanup(CURL* easy) {
    if (filled()) {
        httpLibraryTable().easyCleanup(easy);
    }
}

// curl_easy_setopt is variadic and reads its argument by the option's type. The typed setters fix
// that type, so an int passed here is widened to long before curl reads it.
CURLcode setLong(CURL* easy, CURLoption option, long value) {
    return filled() ? httpLibraryTable().easySetopt(easy, option, value) : CURLE_FAILED_INIT;
}

CURLcode setOffset(CURL* easy, CURLoption option, curl_off_t value) {
    return filled() ? httpLibraryTable().easySetopt(easy, option, value) : CURLE_FAILED_INIT;
}

CURLcode setText(CURL* easy, CURLoption option, const char* value) {
    return filled() ? httpLibraryTable().easySetopt(easy, option, value) : CURLE_FAILED_INIT;
}

CURLcode setPointer(CURL* easy, CURLoption option, void* value) {
    return filled() ? httpLibraryTable().easySetopt(easy, option, value) : CURLE_FAILED_INIT;
}

CURLcode setDataCallback(CURL* easy, CURLoption option, curl_write_callback callback) {
    return filled() ? httpLibraryTable().easySetopt(easy, option, callback) : CURLE_FAILED_INIT;
}

CURLcode setProgressCallback(CURL* easy, curl_xferinfo_callback callback) {
    return filled() ? httpLibraryTable().easySetopt(easy, CURLOPT_XFERINFOFUNCTION, callback)
                    : CURLE_FAILED_INIT;
}

// On failure before the start, the value is left untouched, so callers must check the code or
// initialise it first.
CURLcode getLong(CURL* easy, CURLINFO info, long* value) {
    return filled() ? httpLibraryTable().easyGetinfo(easy, info, value) : CURLE_FAILED_INIT;
}

CURLcode getText(CURL* easy, CURLINFO info, char** value) {
    return filled() ? httpLibraryTable().easyGetinfo(easy, info, value) : CURLE_FAILED_INIT;
}

CURLcode getPointer(CURL* easy, CURLINFO info, void** value) {
    return filled() ? httpLibraryTable().easyGetinfo(easy, info, value) : CURLE_FAILED_INIT;
}

// Null means nothing was added and the old list still stands, so keep the old pointer until the
// result is checked, or the list leaks.
curl_slist* slistAppend(curl_slist* list, const char* text) {
    return filled() ? httpLibraryTable().slistAppend(list, text) : nullptr;
}

void slistFreeAll(curl_slist* list) {
    if (filled()) {
        httpLibraryTable().slistFreeAll(list);
    }
}

}  // namespace http
}  // namespace vantor::net
