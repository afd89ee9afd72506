// Which base URL an attempt goes to and how many attempts it has had there.
// File ranges, documents and probes all walk a host list the same way: a few
// attempts on one base URL, then the next one, until the list ends.
#pragma once

#include <cstddef>

namespace kvx::download {

struct HostCursor {
  int retryCount = 0;  // attempts made on the current base URL
  int hostIndex = 0;

  // Counts a failed attempt: after `retriesPerHost` of them the next base
  // URL is due. Returns whether the cursor still points into a list of
  // `hostCount` base URLs.
  bool Advance(int retriesPerHost, size_t hostCount);
  bool Within(size_t hostCount) const;
};

}  // namespace kvx::download
