/*
 * Walks a host list: with 3 retries and 2 hosts, the third failure selects host 1, the sixth
 * returns false.
 */
#include "download/host_cursor.h"

namespace kvx::download {

bool HostCursor::Advance(int retriesPerHost, size_t hostCount) {
  if (++retryCount >= retriesPerHost) {
    retryCount = 0;
    ++hostIndex;
  }
  return Within(hostCount);
}

bool HostCursor::Within(size_t hostCount) const {
  return hostIndex >= 0 && static_cast<size_t>(hostIndex) < hostCount;
}

}  // namespace kvx::download
