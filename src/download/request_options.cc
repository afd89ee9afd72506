/*
 * Turns a HandleSetup into libcurl options in two steps: SetCommon applies the address, TLS trust,
 * allowed protocols and the choice of GET or POST, then the switch in ConfigureHandle adds the
 * timeouts, callbacks and limits of the request's kind. File ranges stream into the transfer
 * callbacks with the task pointer, documents and reports collect their body in a string through
 * AppendResponse, and probes discard theirs. Nothing here starts a transfer.
 */
#include "download/request_options.h"

#include "base/string_util.h"
#include "download/tls_trust.h"
#include "download/transfer_callbacks.h"

namespace kvx::download {

namespace {

// Appends to the std::string passed as write data, up to kMaxResponseBytes.
size_t AppendResponse(char* data, size_t size, size_t count, void* pointer) {
  const size_t bytes = size * count;
  auto* text = static_cast<std::string*>(pointer);
  // A return value below the bytes offered makes libcurl end the transfer with a write error. The
  // check comes before the append, so with 268435456 bytes held even one more byte is refused.
  if (text->size() + bytes > kMaxResponseBytes) return 0;
  return AppendToString(data, size, count, pointer);
}

void SetCommon(CURL* h, const HandleSetup& setup, const TlsTrust& tls) {
  curl_easy_setopt(h, CURLOPT_URL, setup.url.c_str());
  tls.Apply(h);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // The body alone decides the method, whatever the kind of request.
  if (!setup.body.empty()) {
    // libcurl keeps this pointer instead of copying the body, unlike string options such as the
    // URL. The view need not end in a zero byte, so the size is passed with it.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, setup.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(setup.body.size()));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
}

void SetFileRange(CURL* h, const HandleSetup& setup, const RequestTimeouts& timeouts) {
  // HTTP/2 is tried over TLS only; plain HTTP stays on HTTP/1.1.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // Waiting for a connection to learn whether it multiplexes pays off only
  // where HTTP/2 can be negotiated (TLS). Over plain HTTP the answer never
  // comes, and every range would queue behind the first one's connection.
  curl_easy_setopt(h, CURLOPT_PIPEWAIT, base::StartsWith(setup.url, "https:") ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TransferCallbacks::Write);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &TransferCallbacks::Header);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TransferCallbacks::Progress);
  // libcurl calls the progress function only when this option is 0.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, setup.task);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, setup.task);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, setup.task);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeouts.connect);
  // The limit covers the whole attempt, not idle time: at the default 240 seconds, a full range of
  // 33554432 bytes must average about 139810 bytes per second.
  curl_easy_setopt(h, CURLOPT_TIMEOUT, timeouts.fileRange);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 500000L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_RANGE, setup.range.c_str());
  curl_easy_setopt(h, CURLOPT_MAX_RECV_SPEED_LARGE, setup.maxRecvSpeed);
  // libcurl requires at least CURL_ERROR_SIZE bytes here.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, setup.errorBuffer);
}

// Documents and probes.
void SetSmallRequest(CURL* h, const HandleSetup& setup, const RequestTimeouts& timeouts) {
  if (setup.kind == RequestKind::kProbe) {
    // The single byte a probe returns is not used.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DiscardBody);
    curl_easy_setopt(h, CURLOPT_RANGE, "0-0");
  } else {
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendResponse);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, setup.response);
  }
  curl_easy_setopt(h, CURLOPT_USERAGENT, "libcurl-agent/1.0");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeouts.connect);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, timeouts.document);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 120L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 20L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
}

void SetReport(CURL* h, const HandleSetup& setup, const RequestTimeouts& timeouts) {
  // The list is not copied, so its owner must keep it until the transfer ends.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, setup.headers);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendResponse);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, setup.response);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeouts.report);
  // Connecting counts toward this limit too, so by default a report ends within about 6 seconds.
  curl_easy_setopt(h, CURLOPT_TIMEOUT, timeouts.report);
}

}  // namespace

void ConfigureHandle(CURL* handle, const HandleSetup& setup, const RequestTimeouts& timeouts,
                     const TlsTrust& tls) {
  SetCommon(handle, setup, tls);
  switch (setup.kind) {
    case RequestKind::kFileRange:
      SetFileRange(handle, setup, timeouts);
      return;
    case RequestKind::kDocument:
    case RequestKind::kProbe:
      SetSmallRequest(handle, setup, timeouts);
      return;
    case RequestKind::kReport:
      SetReport(handle, setup, timeouts);
      return;
  }
}

HeaderList MakeReportHeaders() {
  return HeaderList(curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8"));
}

}  // namespace kvx::download
