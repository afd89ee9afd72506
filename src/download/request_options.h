// How every libcurl transfer of the engine is set up: the one place where
// options are chosen, per kind of request.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "download/curl_util.h"

namespace kvx::download {

class TlsTrust;

enum class RequestKind {
  kFileRange,  // one byte range of a file download
  kDocument,   // a JSON document into memory (DownloadMemory)
  kProbe,      // the first byte of a remote file (ProbeFile)
  kReport,     // a telemetry report
};

// Time limits in seconds.
struct RequestTimeouts {
  long connect = 10;     // file ranges, documents and probes
  long fileRange = 240;  // one attempt at a file range
  long document = 60;    // documents and probes
  long report = 6;       // reports: connecting and the whole request
};

// What one transfer is set up from. Pointers and views must stay valid
// while the transfer runs.
struct HandleSetup {
  RequestKind kind = RequestKind::kDocument;
  std::string url;
  // POST fields when not empty; GET otherwise.
  std::string_view body;
  // File ranges: the DownloadTask the transfer callbacks receive, the range
  // ("first-last"), the receive cap in bytes/s (0: none) and the buffer for
  // libcurl's error text.
  void* task = nullptr;
  std::string range;
  curl_off_t maxRecvSpeed = 0;
  char* errorBuffer = nullptr;
  // Documents and reports: where the response body is appended.
  std::string* response = nullptr;
  // Reports: the request headers (MakeReportHeaders).
  curl_slist* headers = nullptr;
};

// Sets every option of `setup.kind` on `handle`; a reused file-range handle
// gets all of them again, so nothing of its previous transfer remains.
void ConfigureHandle(CURL* handle, const HandleSetup& setup, const RequestTimeouts& timeouts,
                     const TlsTrust& tls);

// The headers of a report request (JSON content).
HeaderList MakeReportHeaders();

// Largest response body kept in memory: the size comes from the network and
// must not decide how much memory the launcher takes.
inline constexpr size_t kMaxResponseBytes = 256u << 20;

}  // namespace kvx::download
