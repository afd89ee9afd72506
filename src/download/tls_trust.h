// Which TLS peers the launcher trusts: the system's certificate authorities,
// plus those of an optional PEM bundle ("CaFile" of "setting.json") for
// private release servers and tests. Peers and host names are always
// verified.
#pragma once

#include <curl/curl.h>

#include <string>

namespace kvx::download {

class TlsTrust {
 public:
  // Builds the trust store once. With an empty `extraCaFile` libcurl's
  // default store is used as it is. An unreadable file adds nothing.
  void Configure(const std::string& extraCaFile);
  // Turns verification on for `handle` and hands it (a copy of) the trust
  // store.
  void Apply(CURL* handle) const;
  // The combined PEM text; empty when the default store is used.
  const std::string& bundle() const { return bundle_; }

 private:
  std::string bundle_;
};

// Where libcurl looks for the system's authorities.
std::string SystemCaBundlePath();

}  // namespace kvx::download
