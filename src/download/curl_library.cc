// libcurl, loaded when the engine first calls it rather than when the
// program starts. libcurl brings some twenty libraries of its own (TLS,
// Kerberos, LDAP, SSH, ...), and mapping them at exec costs the window
// several milliseconds before its first paint, while the first transfer
// comes only after that paint.
//
// The functions below stand in for the libcurl functions the engine uses,
// with their names and types, so the engine calls libcurl as usual. Each
// forwards to the function of the loaded library. The program does not
// export them, so the library's own calls never reach them.
//
// Should the library be missing (a broken installation), every call fails
// the way libcurl fails without memory: no handles, error codes, and one
// line on stderr that names the library.
#define CURL_DISABLE_TYPECHECK  // the forwarding below passes untyped arguments
#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "download/curl_util.h"
#include "platform/lazy_library.h"

namespace {

#define KVX_CURL_FUNCTIONS(X) \
  X(curl_global_init)         \
  X(curl_easy_init)           \
  X(curl_easy_cleanup)        \
  X(curl_easy_setopt)         \
  X(curl_easy_getinfo)        \
  X(curl_easy_pause)          \
  X(curl_easy_strerror)       \
  X(curl_multi_init)          \
  X(curl_multi_cleanup)       \
  X(curl_multi_setopt)        \
  X(curl_multi_add_handle)    \
  X(curl_multi_remove_handle) \
  X(curl_multi_perform)       \
  X(curl_multi_poll)          \
  X(curl_multi_wakeup)        \
  X(curl_multi_info_read)     \
  X(curl_slist_append)        \
  X(curl_slist_free_all)

enum Function {
#define KVX_CURL_INDEX(name) k_##name,
  KVX_CURL_FUNCTIONS(KVX_CURL_INDEX)
#undef KVX_CURL_INDEX
      kFunctionCount
};

constexpr const char* kNames[kFunctionCount] = {
#define KVX_CURL_NAME(name) #name,
    KVX_CURL_FUNCTIONS(KVX_CURL_NAME)
#undef KVX_CURL_NAME
};

const kvx::platform::LazyLibrary<kFunctionCount>& Library() {
  static const kvx::platform::LazyLibrary<kFunctionCount> library(KVX_CURL_LIBRARY, kNames);
  return library;
}

// The library's function `name`, null when the library is missing.
#define KVX_REAL(name) reinterpret_cast<decltype(&::name)>(Library().Address(k_##name))

// How a setopt call passes its value: libcurl numbers its options by the
// type of their argument (CURLOPTTYPE_*), the multi options too.
enum class ArgumentKind { kLong, kPointer, kFunction, kOffset };

ArgumentKind KindOfOption(int option) {
  if (option < CURLOPTTYPE_OBJECTPOINT) return ArgumentKind::kLong;
  if (option < CURLOPTTYPE_FUNCTIONPOINT) return ArgumentKind::kPointer;
  if (option < CURLOPTTYPE_OFF_T) return ArgumentKind::kFunction;
  if (option < CURLOPTTYPE_BLOB) return ArgumentKind::kOffset;
  return ArgumentKind::kPointer;  // blobs
}

using AnyFunction = void (*)();

template <typename Handle, typename Option, typename Result>
Result ForwardSetopt(Result (*real)(Handle*, Option, ...), Handle* handle, Option option,
                     va_list args) {
  switch (KindOfOption(static_cast<int>(option))) {
    case ArgumentKind::kLong:
      return real(handle, option, va_arg(args, long));
    case ArgumentKind::kFunction:
      return real(handle, option, va_arg(args, AnyFunction));
    case ArgumentKind::kOffset:
      return real(handle, option, va_arg(args, curl_off_t));
    case ArgumentKind::kPointer:
      break;
  }
  return real(handle, option, va_arg(args, void*));
}

}  // namespace

namespace kvx::download {

const char* CurlLibraryName() { return KVX_CURL_LIBRARY; }

}  // namespace kvx::download

extern "C" {

CURLcode curl_global_init(long flags) {
  const auto real = KVX_REAL(curl_global_init);
  return real ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  const auto real = KVX_REAL(curl_easy_init);
  return real ? real() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
  if (const auto real = KVX_REAL(curl_easy_cleanup)) real(handle);
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  const auto real = KVX_REAL(curl_easy_setopt);
  if (real == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  const CURLcode result = ForwardSetopt(real, handle, option, args);
  va_end(args);
  return result;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  const auto real = KVX_REAL(curl_easy_getinfo);
  if (real == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  // Every CURLINFO_* takes a pointer to where the answer goes.
  void* answer = va_arg(args, void*);
  va_end(args);
  return real(handle, info, answer);
}

CURLcode curl_easy_pause(CURL* handle, int bitmask) {
  const auto real = KVX_REAL(curl_easy_pause);
  return real ? real(handle, bitmask) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
  const auto real = KVX_REAL(curl_easy_strerror);
  return real ? real(code) : "libcurl is not available";
}

CURLM* curl_multi_init() {
  const auto real = KVX_REAL(curl_multi_init);
  return real ? real() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  const auto real = KVX_REAL(curl_multi_cleanup);
  return real ? real(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  const auto real = KVX_REAL(curl_multi_setopt);
  if (real == nullptr) return CURLM_BAD_HANDLE;
  va_list args;
  va_start(args, option);
  const CURLMcode result = ForwardSetopt(real, multi, option, args);
  va_end(args);
  return result;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
  const auto real = KVX_REAL(curl_multi_add_handle);
  return real ? real(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
  const auto real = KVX_REAL(curl_multi_remove_handle);
  return real ? real(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  const auto real = KVX_REAL(curl_multi_perform);
  return real ? real(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int extraCount,
                          int timeoutMs, int* events) {
  const auto real = KVX_REAL(curl_multi_poll);
  return real ? real(multi, extra, extraCount, timeoutMs, events) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
  const auto real = KVX_REAL(curl_multi_wakeup);
  return real ? real(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  const auto real = KVX_REAL(curl_multi_info_read);
  if (real == nullptr) {
    *left = 0;
    return nullptr;
  }
  return real(multi, left);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
  const auto real = KVX_REAL(curl_slist_append);
  return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  if (const auto real = KVX_REAL(curl_slist_free_all)) real(list);
}

}  // extern "C"
