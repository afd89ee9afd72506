// Small helpers around libcurl handles.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace kvx::download {

// curl_global_init, once per process, before the first handle.
void EnsureCurlInitialized();

// The shared object libcurl is loaded from at the first call
// (curl_library.cc; the program does not link it), or the words that say
// it is linked in (curl_linked.cc, the Windows build).
const char* CurlLibraryName();

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiHandleDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiHandleDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// The HTTP status of the last response on `handle`, 0 when none.
long ResponseCode(CURL* handle);

// Write function that drops the data.
size_t DiscardBody(char* data, size_t size, size_t count, void* unused);
// Write function that appends to the std::string passed as write data.
size_t AppendToString(char* data, size_t size, size_t count, void* text);

}  // namespace kvx::download
