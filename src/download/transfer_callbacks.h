// The libcurl callbacks of file transfers. Each receives the DownloadTask as
// its user pointer and forwards to the engine that owns it.
#pragma once

#include <curl/curl.h>

#include <cstddef>

namespace kvx::download {

struct TransferCallbacks {
  static size_t Write(char* data, size_t size, size_t count, void* task);
  static size_t Header(char* line, size_t size, size_t count, void* task);
  static int Progress(void* task, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

}  // namespace kvx::download
