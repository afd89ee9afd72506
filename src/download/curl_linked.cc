// libcurl linked into the program (the Windows build): nothing to load.
#include "download/curl_util.h"

namespace kvx::download {

const char* CurlLibraryName() { return "libcurl (linked)"; }

}  // namespace kvx::download
