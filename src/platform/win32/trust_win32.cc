// The trusted roots of Windows' certificate store as PEM, for a TLS setup
// that must add a publisher's own root to them (libcurl takes one set of
// roots; given a file, Schannel would trust that file alone).
#include <windows.h>
// Needs the types of <windows.h>.
#include <wincrypt.h>

#include "platform/platform.h"

namespace kvx::platform {

bool SystemRootCertificates(std::string* pem) {
  HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return false;
  std::string text;
  PCCERT_CONTEXT certificate = nullptr;
  while ((certificate = ::CertEnumCertificatesInStore(store, certificate)) != nullptr) {
    DWORD size = 0;
    if (!::CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded,
                                CRYPT_STRING_BASE64HEADER, nullptr, &size)) {
      continue;
    }
    std::string block(size, '\0');
    if (!::CryptBinaryToStringA(certificate->pbCertEncoded, certificate->cbCertEncoded,
                                CRYPT_STRING_BASE64HEADER, block.data(), &size)) {
      continue;
    }
    block.resize(size);
    text += block;
  }
  ::CertCloseStore(store, 0);
  *pem = std::move(text);
  return true;
}

}  // namespace kvx::platform
