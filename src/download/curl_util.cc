/*
 * Wraps process-wide libcurl start-up, reads the response status and supplies two write functions.
 * EnsureCurlInitialized has to run before a handle is created.
 */
#include "download/curl_util.h"

#include <mutex>

namespace kvx::download {

void EnsureCurlInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long ResponseCode(CURL* handle) {
  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
  return status;
}

// Reports the full byte count because libcurl treats any other number as a write error.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

size_t AppendToString(char* data, size_t size, size_t count, void* text) {
  const size_t bytes = size * count;
  try {
    static_cast<std::string*>(text)->append(data, bytes);
  } catch (...) {
    return 0;  // out of memory: libcurl ends the transfer with a write error
  }
  return bytes;
}

}  // namespace kvx::download
