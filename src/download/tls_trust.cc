#include "download/tls_trust.h"

#include "base/file_util.h"
#include "download/curl_util.h"

namespace kvx::download {

namespace {

constexpr const char* kFallbackBundle = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

std::string SystemCaBundlePath() {
  EnsureCurlInitialized();
  std::string path = kFallbackBundle;
  EasyHandle probe(curl_easy_init());
  char* compiled = nullptr;
  if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &compiled) == CURLE_OK &&
      compiled != nullptr && *compiled != '\0') {
    path = compiled;
  }
  return path;
}

void TlsTrust::Configure(const std::string& extraCaFile) {
  bundle_.clear();
  if (extraCaFile.empty()) return;
  std::string extra;
  if (!base::ReadWholeFile(extraCaFile, &extra) || extra.empty()) return;
  // libcurl takes one bundle; replacing the system roots would cut the
  // launcher off from public servers, so both go into one.
  std::string system;
  base::ReadWholeFile(SystemCaBundlePath(), &system);
  bundle_ = std::move(system);
  if (!bundle_.empty() && bundle_.back() != '\n') bundle_.push_back('\n');
  bundle_ += extra;
}

void TlsTrust::Apply(CURL* handle) const {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (bundle_.empty()) return;
  curl_blob blob;
  blob.data = const_cast<char*>(bundle_.data());
  blob.len = bundle_.size();
  blob.flags = CURL_BLOB_COPY;  // the handle keeps its own copy
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}

}  // namespace kvx::download
