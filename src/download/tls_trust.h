// Which TLS peers the launcher trusts: the system's certificate authorities,
// plus those of an optional PEM bundle ("CaFile" of "setting.json") for
// private release servers and tests. Peers and host names are always
// verified.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace kvx::download {

class TlsTrust {
 public:
  // Builds the trust store once. With an empty `extraCaFile` libcurl's
  // default store is used as it is. An unreadable file adds nothing.
  void Configure(const std::string& extraCaFile);
  // Turns verification on for `handle` and points it at the trust store.
  // The handle reads the store in place (a copy per transfer would cost a
  // copy of some hundred KiB at every range a download starts), so every
  // store handed out stays alive as long as this object.
  void Apply(CURL* handle) const;

 private:
  std::shared_ptr<const std::string> bundle_;  // the combined PEM text, or empty
  // Stores replaced by a later Configure: handles may still point at them.
  std::vector<std::shared_ptr<const std::string>> retired_;
};

// Where libcurl looks for the system's authorities.
std::string SystemCaBundlePath();

}  // namespace kvx::download
