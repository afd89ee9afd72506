#include "platform/platform.h"

namespace kvx::platform {

// The system's roots are a bundle file here, which the TLS library reads
// itself.
bool SystemRootCertificates(std::string*) { return false; }

}  // namespace kvx::platform
