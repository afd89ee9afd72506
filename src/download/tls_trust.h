// Which TLS peers the launcher trusts: the system's certificate authorities,
// plus those of an optional PEM bundle ("CaFile" of "setting.json") for
// private release servers and tests. Peers and host names are always
// verified.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvx::download {

// Prefix of the trust files Configure writes; the rest of the name is a
// digest of the content.
inline constexpr const char* kTrustFilePrefix = "trusted-roots-";

class TlsTrust {
 public:
  // Builds the trust store once. With an empty `extraCaFile` libcurl's
  // default store is used as it is. An unreadable file adds nothing.
  //
  // With an extra bundle, the system's roots and the bundle are written
  // together to a file in `trustFolder` (a folder only this user can
  // write), named after its content, and handles point at that file.
  // libcurl copies a store given in memory into every transfer it starts
  // and compares it with every connection it could reuse (some hundred KiB
  // each time, at every range of a download); of a file it keeps the name,
  // and it reads the roots once for many connections instead of once per
  // connection. Other launchers may share the folder, so files of other
  // content stay. When the file cannot be written, handles get the store
  // in memory.
  void Configure(const std::string& extraCaFile, const std::string& trustFolder);
  // Turns verification on for `handle` and points it at the trust store.
  // A store in memory is read in place, so every one handed out stays alive
  // as long as this object.
  void Apply(CURL* handle) const;

 private:
  std::shared_ptr<const std::string> bundle_;  // the combined PEM text, or empty
  // Stores replaced by a later Configure: handles may still point at them.
  std::vector<std::shared_ptr<const std::string>> retired_;
  std::string trustFile_;
  // libcurl's own default CA file (nothing when it has none), asked once:
  // a pooled handle that pointed at a trust file goes back to it.
  mutable std::optional<std::string> defaultCaFile_;
};

// Where libcurl looks for the system's authorities.
std::string SystemCaBundlePath();

}  // namespace kvx::download
