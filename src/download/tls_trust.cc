#include "download/tls_trust.h"

#include <cinttypes>
#include <cstdio>

#include "base/file_util.h"
#include "download/curl_util.h"
#include "platform/platform.h"

namespace kvx::download {

namespace {

constexpr const char* kFallbackBundle = "/etc/ssl/certs/ca-certificates.crt";

// libcurl's compiled-in CA file; nothing when it was built without one.
std::optional<std::string> CompiledCaFile() {
  EnsureCurlInitialized();
  EasyHandle probe(curl_easy_init());
  char* compiled = nullptr;
  if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &compiled) == CURLE_OK &&
      compiled != nullptr && *compiled != '\0') {
    return std::string(compiled);
  }
  return std::nullopt;
}

// 64-bit FNV-1a: names a trust file after its content, so a file of other
// content never goes by the same name (libcurl keeps the roots it read
// under a file's name).
std::string ContentName(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof(hex), "%016" PRIx64, hash);
  return std::string(kTrustFilePrefix) + hex + ".pem";
}

// Writes `text` as the folder's trust file unless it is already there.
// Returns the file's path, or empty when it could not be written.
std::string WriteTrustFile(const std::string& folder, const std::string& text) {
  const std::string path = base::JoinPath(folder, ContentName(text));
  std::string existing;
  if (base::ReadWholeFile(path, &existing) && existing == text) return path;
  if (!base::CreateFolderTree(folder) || !base::WriteFileAtomic(path, text)) return {};
  return path;
}

}  // namespace

std::string SystemCaBundlePath() { return CompiledCaFile().value_or(kFallbackBundle); }

void TlsTrust::Configure(const std::string& extraCaFile, const std::string& trustFolder) {
  std::string combined;
  std::string extra;
  if (!extraCaFile.empty() && base::ReadWholeFile(extraCaFile, &extra) && !extra.empty()) {
    // libcurl takes one bundle; replacing the system roots would cut the
    // launcher off from public servers, so both go into one. Where the
    // system keeps its roots in a store (Windows), the store's go in.
    if (!platform::SystemRootCertificates(&combined)) {
      base::ReadWholeFile(SystemCaBundlePath(), &combined);
    }
    if (!combined.empty() && combined.back() != '\n') combined.push_back('\n');
    combined += extra;
  }
  if (!(bundle_ && *bundle_ == combined)) {
    if (bundle_) retired_.push_back(std::move(bundle_));
    bundle_ = std::make_shared<const std::string>(std::move(combined));
    trustFile_.clear();
  }
  if (!bundle_->empty() && !trustFolder.empty() &&
      (trustFile_.empty() || !base::FileExists(trustFile_))) {
    trustFile_ = WriteTrustFile(trustFolder, *bundle_);
  }
}

void TlsTrust::Apply(CURL* handle) const {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // The file may have been removed since (a session's runtime folder is
  // emptied at logout): the store in memory serves until the next Configure.
  if (!trustFile_.empty() && base::FileExists(trustFile_)) {
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAINFO, trustFile_.c_str());
    return;
  }
  if (bundle_ && !bundle_->empty()) {
    curl_blob blob;
    blob.data = const_cast<char*>(bundle_->data());
    blob.len = bundle_->size();
    blob.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    return;
  }
  // A handle reused from an earlier configuration forgets its store.
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, nullptr);
  if (!defaultCaFile_) defaultCaFile_ = CompiledCaFile().value_or("");
  curl_easy_setopt(handle, CURLOPT_CAINFO,
                   defaultCaFile_->empty() ? nullptr : defaultCaFile_->c_str());
}

}  // namespace kvx::download
