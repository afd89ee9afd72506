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
  std::string combined;
  std::string extra;
  if (!extraCaFile.empty() && base::ReadWholeFile(extraCaFile, &extra) && !extra.empty()) {
    // libcurl takes one bundle; replacing the system roots would cut the
    // launcher off from public servers, so both go into one.
    base::ReadWholeFile(SystemCaBundlePath(), &combined);
    if (!combined.empty() && combined.back() != '\n') combined.push_back('\n');
    combined += extra;
  }
  if (bundle_ && *bundle_ == combined) return;
  if (bundle_) retired_.push_back(std::move(bundle_));
  bundle_ = std::make_shared<const std::string>(std::move(combined));
}

void TlsTrust::Apply(CURL* handle) const {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!bundle_ || bundle_->empty()) {
    // A handle reused from an earlier configuration forgets its store.
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, nullptr);
    return;
  }
  curl_blob blob;
  blob.data = const_cast<char*>(bundle_->data());
  blob.len = bundle_->size();
  blob.flags = CURL_BLOB_NOCOPY;
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}

}  // namespace kvx::download
