// A single request that the engine runs beside its file transfers, driven
// by the same pump: no attempt is repeated, and the outcome reaches the
// callback on the worker in a later ProcessTransfers.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>

#include "download/request_options.h"

namespace kvx::download {

struct HttpRequest {
  // kDocument, kProbe or kReport (file ranges have their own path).
  RequestKind kind = RequestKind::kDocument;
  std::string url;
  // Sent as POST when not empty; GET otherwise.
  std::string body;
};

struct HttpResponse {
  CURLcode result = CURLE_OK;
  long status = 0;   // 0 when no response came
  std::string body;  // documents and reports
};

using RequestDoneCallback = std::function<void(HttpResponse response)>;

}  // namespace kvx::download
