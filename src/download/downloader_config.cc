/*
 * Computes one transfer's share: 1000 KB/s gives 204000 bytes/s.
 */
#include "download/downloader_config.h"

namespace kvx::download {

int64_t PerTransferCap(bool on, int32_t kilobytesPerSecond) {
  if (!on) return 0;
  return static_cast<uint32_t>(kilobytesPerSecond) * 204u;
}

}  // namespace kvx::download
